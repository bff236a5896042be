// The state a deck's requests act on, split by concern. The audio thread owns all of it: it
// alone writes it, taking the requests of the other threads at the start of each callback and
// playing the track. After each callback it publishes a copy (CSoundSource's snapshot), and
// the control threads see "the deck as it will be": that copy with the requests the audio
// thread has not taken yet applied on top, by the same code.
//
// Plain values only: a copy crosses threads word by word (QVSeqlock). Units: frames of the
// 44100 Hz track; pitch in hundredths of a percent; speeds as ratios.
#pragma once

#include <cstdint>

class CSoundSource;

// A loop, both ends included.
struct TDeckLoopSpan {
  int start = 0;
  int end = 0;
  int frames() const { return end - start + 1; }
  bool operator==(TDeckLoopSpan const&) const = default;
};

// What the transport knows of the track: set by the load request and by the open (or failed
// open) that the streaming thread reports.
struct TDeckTrack {
  int frames = 0;               // 0 with no track open
  bool open = false;
  bool ready = true;            // cleared by a load request, set by the open and a return to cue
  bool loadPending = false;     // from the load request to its open
  uint64_t loadSeq = 0;         // the request that started the pending load
  uint32_t opens = 0;           // opens taken so far: which track the cue slots belong to
  bool stream = false;          // the track comes from a streaming service
  bool detailsValid = false;    // the track's record was found: its mix points are stored
  bool playedSinceLoad = false;
  double startAt = 0.0;          // where the open put the play head
};

// Play state, speed and position. The renderer ramps `speed` towards `desiredSpeed`; the
// pending values are requests it carries out at the start of its callback.
struct TDeckTransport {
  int playing = 0;
  double position = 0.0;
  double speed = 1.0;
  double desiredSpeed = 1.0;
  double targetSpeed = 1.0;     // direction x (1 + pitch / 10000)
  int direction = 1;
  int pitch = 0;
  int braking = 0;
  int speedRamp = 0;            // a fling's slow run-on ramp
  int stopNow = 0;              // the next frame starts a scratch from standstill
  int scratching = 0;
  int wasPlaying = 0;           // the play state when the scratch began
  int keyLock = 0;
  int pitchKeyCents = 0;
  double pitchKeyScale = 1.0;   // 2^(cents / 1200)
  double pendingPosition = -1.0;
  double pendingJumpFrames = 0.0;
  int returnToCue = 0;
  int fadeLevel = 0;            // gain = fadeLevel / 441
  float lastLeft = 0.0f;        // the last frame rendered
  float lastRight = 0.0f;
};

// The pitch-bend and search buttons, stepped by the GUI tick.
struct TDeckBendSearch {
  int downActive = 0;
  int upActive = 0;
  int jogBend = 0;              // the bend comes from the jog wheel (a fixed +-200)
  int upPulses = -1;            // bend ticks the jog wheel asked for; -1 idle
  int downPulses = -1;
  double savedSpeed = 1.0;      // the target speed when the bend began
  int savedPitch = 0;
  float step = 0.0f;
  int limit = 0;
  int backCounter = -1;         // search steps while a button is held; -1 idle
  int forwardCounter = -1;
};

// Twelve cue slots: the hot cues 1 to 10 in slots 0 to 9, the mix-in point in 10 and the
// mix-out point in 11; and the CUE button.
struct TDeckCues {
  static constexpr int kSlots = 12;
  int frames[kSlots] = {};
  int selected = 0;
  int mode = 2;
  int mayBeSet = 0;
  int holdCounter = -1;
  int previewHeld = 0;
  bool mixInByUser = false;     // the record's cue_in_user: automatic cueing leaves it alone
  bool mixOutByUser = false;
};

// The active loop, the change and exit the renderer takes on a whole beat of passes, the last
// loop left, and the five saved loops.
struct TDeckLoops {
  static constexpr int kSaved = 5;
  int active = 0;
  int inPending = 0;            // the loop-in button was pressed once
  TDeckLoopSpan current;
  TDeckLoopSpan next;           // the pending loop: equal to `current` unless a change waits
  TDeckLoopSpan last{-1, -2};   // none: shorter than any loop
  bool changePending = false;
  bool exitRequested = false;
  bool applyRequested = false;  // a paused deck's change, taken at the next callback
  int passes = 0;
  int slipSum = 0;
  int mode = 0;                 // 0 normal, 1 slip
  TDeckLoopSpan saved[kSaved] = {{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}};
  int beatFrames = 22050;       // the beat length last worked out
};

// Scratching with the mouse and the jog wheel.
struct TDeckScratch {
  int start = 0;                // the frame the scratch began at
  int pressX = 0;
  int lastX = 0;
  int move = 0;
  int relative = 0;
  int relativeSum = 0;
  int jogScratching = 0;
  float jogSum = 0.0f;
  int jogIdleTicks = 0;
  int jogBackward = -1;
  int jogTouched = 0;
  int jogScratchMode = 0;
  int jogSearchSum = 0;
};

// A beat-phase alignment waiting for the mixer's pass 1.
struct TDeckSync {
  int requested = 0;
  CSoundSource* target = nullptr;
};

struct TDeckState {
  TDeckTrack track;
  TDeckTransport transport;
  TDeckBendSearch bend;
  TDeckCues cues;
  TDeckLoops loops;
  TDeckScratch scratch;
  TDeckSync sync;

  // A cue slot's frame (-1: the selected slot); 0 with no track or no such slot.
  int cueFrame(int slot) const {
    if (slot == -1) slot = cues.selected;
    if (track.frames < 1 || slot < 0 || slot >= TDeckCues::kSlots) return 0;
    return cues.frames[slot];
  }
};

// What the audio thread published after a callback: the state, the last request it took, and
// when.
struct TDeckPublished {
  TDeckState state;
  uint64_t takenSeq = 0;
  int64_t audioClockNs = 0;     // as in TDeckHead: the displays extrapolate the position from it
};

// The play head as the displays and the streaming thread follow it, published after every
// callback; small, so that reading it often costs little.
struct TDeckHead {
  double position = 0.0;
  double speed = 1.0;
  double desiredSpeed = 1.0;
  int playing = 0;
  int scratching = 0;
  int looping = 0;              // a loop is active or a loop-in pending
  int frames = 0;               // the track length as the transport knows it
  bool movable = true;          // no load pending and ready: the track's tempo may be read
  uint32_t opens = 0;           // opens taken so far (TDeckTrack::opens)
  int64_t audioClockNs = 0;     // steady clock at the last callback; 0 before the first
};

// The beat information of the current callback (pass 0), read in pass 1 by the other deck and
// the samplers.
struct TDeckBeatInfo {
  int position = 0;
  int size = 22050;
  float phase = 0.0f;
  int index = -1;
};

// Audio thread only, never published: the speed ramp, the key lock's grains and how the last
// callback ended, with the crossfades under way.
struct TDeckRender {
  double lastDesiredSpeed = 0.0;
  double speedStep = 0.0;
  int grainCounter = 0;
  int grainJump = 0;
  int grainSplice = 0;
  int grainCorrection = 0;
  int lastPathStretched = 0;
  double renderedAt = 0.0;      // the position this renderer stored last
  bool rolling = false;         // the last callback ended playing, inside the track
  double oldHead = 0.0;         // the read a jump left, going on as if nothing happened
  int jumpFrames = 0;           // frames of the jump's crossfade done; 0: none
  float fromLeft = 0.0f;        // the frame heard before play started
  float fromRight = 0.0f;
  int riseFrames = 0;           // frames of the rise from a pause done; 0: none
};
