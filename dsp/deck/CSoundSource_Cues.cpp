// The deck's cue points and the CUE button. Twelve slots per track: the hot cues 1 to 10 in
// slots 0 to 9, the mix-in point in 10 and the mix-out point in 11. The button works on the
// selected slot; in cue mode 2 (the one in use) pressing it on the cue plays a preview for as
// long as it is held, and pressing it elsewhere sends the deck back to the cue.
//
// The operations are requests; the audio thread takes them at its next callback and carries
// out a move or a return to the cue in the same callback. The blocks around a cue are pinned
// by the streaming thread, which follows the cue slots.
#include <cmath>
#include <cstdlib>

#include "dsp/deck/CSoundSource.h"

namespace {
constexpr int kPreviewReturnFrames = 4;  // a release this close to the cue leaves the deck alone
}

// ---- requests (control threads)

int CSoundSource::getCuePos(int slot) { return state().cueFrame(slot); }

void CSoundSource::setCuePos(int frame, int slot) { request(TDeckRequest::of(TDeckRequest::kSetCuePos, frame, slot)); }

void CSoundSource::SetCueAtCurrentPos() { request(TDeckRequest::of(TDeckRequest::kSetCueHere)); }

void CSoundSource::ClearCurrentCue() { setCuePos(0, -1); }

void CSoundSource::SetCurrentCue(int slot) { request(TDeckRequest::of(TDeckRequest::kSetCurrentCue, slot)); }

void CSoundSource::CUEClick() { request(TDeckRequest::of(TDeckRequest::kCueClick)); }

void CSoundSource::CUEUnClick() { request(TDeckRequest::of(TDeckRequest::kCueUnClick)); }

void CSoundSource::CUE() { request(TDeckRequest::of(TDeckRequest::kCue)); }

void CSoundSource::CUEplay() { request(TDeckRequest::of(TDeckRequest::kCuePlay)); }

void CSoundSource::BackToTop() { request(TDeckRequest::of(TDeckRequest::kBackToTop)); }

bool CSoundSource::GetCanSetCuePointNow() { return canSetCuePointNow(state()); }

bool CSoundSource::canSetCuePointNow(TDeckState const& s) {
  return s.cues.mode == 2 && (s.transport.playing == 0 || s.transport.scratching != 0) && s.cues.mayBeSet != 0;
}

// ---- on a state (the audio thread, or a view)

bool CSoundSource::acceptsControl(TDeckState const& s) const {
  return !s.track.loadPending && !closing_.load(std::memory_order_relaxed) && s.track.ready;
}

void CSoundSource::setCue(TDeckState& s, int frame, int slot) {
  if (slot == -1) slot = s.cues.selected;
  if (slot < 0 || slot >= kCueSlots) return;
  s.cues.frames[slot] = frame;
  // A mix point the user placed is his: the automatic cueing leaves it alone from now on.
  if ((slot == kMixInSlot || slot == kMixOutSlot) && s.track.detailsValid) {
    (slot == kMixInSlot ? s.cues.mixInByUser : s.cues.mixOutByUser) = frame > 0;
  }
}

void CSoundSource::cueClick(TDeckState& s, bool live) {
  if (s.cues.mode < 1 && s.track.frames > 0 && s.cueFrame(-1) != 0) {
    s.cues.holdCounter = 0;  // the release decides
    return;
  }
  cue(s, live);
}

void CSoundSource::cueUnClick(TDeckState& s, bool live) {
  int const mode = s.cues.mode;
  if (mode < 1) {
    if (unsigned(s.cues.holdCounter) <= 2u) cue(s, live);
    s.cues.holdCounter = -1;
  } else if (mode == 2) {
    int const here = int(std::lrint(s.transport.position - 0.5));
    if (std::abs(s.cueFrame(-1) - here) >= kPreviewReturnFrames && s.cues.previewHeld != 0) cue(s, live);
  }
}

void CSoundSource::cue(TDeckState& s, bool live) {
  TDeckTransport& t = s.transport;
  int const mode = s.cues.mode;
  bool const isPlaying = t.playing != 0;
  double const here = t.position;
  if (mode <= 0) {
    int const frame = s.cueFrame(-1);
    if (s.track.frames > 0 && frame > 0) {
      if (t.scratching != 0) return;
      if (isPlaying) {
        exitLoop(s, live, 1);
        t.pendingPosition = frame;  // jumps there and plays on
        t.returnToCue = 0;
      } else if (s.track.ready) {
        t.returnToCue = 1;
      }
    } else {
      setCue(s, int(std::floor(here)), -1);
    }
    return;
  }
  if (!s.track.ready) return;
  if (mode == 1) {
    t.returnToCue = 1;
    return;
  }
  if (here == double(s.cueFrame(-1))) {
    if (isPlaying) return;
    setPlay(s, -1, live);
    s.cues.previewHeld = 1;
    return;
  }
  if (!isPlaying && s.cues.mayBeSet != 0) {
    setCue(s, int(std::floor(here)), -1);
    s.cues.mayBeSet = 0;
    return;
  }
  s.cues.mayBeSet = 0;
  t.returnToCue = 1;
  s.cues.previewHeld = 0;
}

void CSoundSource::cuePlay(TDeckState& s, bool live) {
  if (!acceptsControl(s)) return;
  if (s.transport.playing == 0) {
    s.transport.playing = 1;
    playStatusChanged(s, 1, live);
  }
  s.cues.mayBeSet = 0;
  exitLoop(s, live, 1);
  s.transport.pendingPosition = s.cueFrame(-1);
  s.transport.returnToCue = 0;
}

void CSoundSource::backToTop(TDeckState& s, bool live) {
  if (!acceptsControl(s)) return;
  if (s.transport.playing != 0) {
    s.transport.playing = 0;
    playStatusChanged(s, 0, live);
  }
  s.scratch.jogSearchSum = 0;
  s.scratch.jogScratchMode = 0;
  exitLoop(s, live, 1);
  s.transport.pendingPosition = 0.0;
  s.transport.returnToCue = 0;
  s.cues.mayBeSet = 0;
}

// Audio thread, while a paused deck is scratched. In cue mode 2 the next CUE press may put the
// cue where the scratch stopped; the other modes drag a near cue along with the scratch (its
// pins follow at the next streaming step); no setting selects those modes.
void CSoundSource::followCueWhileScratching(TDeckState& s, double at) {
  if (s.cues.mode == 2) {
    s.cues.mayBeSet = 1;
    return;
  }
  int const slot = s.cues.selected;
  if (slot < 0 || slot >= kCueSlots) return;
  if (std::fabs(s.cues.frames[slot] - at) < kBlockFrames) s.cues.frames[slot] = int(std::floor(at));
}
