// CSoundSource: the deck player. One object per deck holds one track, streams it from disk
// into a cache of one-second 16-bit blocks, analyses it, and renders it for the mixer.
//
// Threads:
// - the audio thread calls the source interface (GetSamples and friends). It reads block
//   pointers (acquire) and plain atomics only; it never allocates, frees, locks or logs.
// - "SC-streaming" (UnSyncThreadProc_DISK) owns the codec, the analyser while blocks are fed,
//   the block cache and the whole open and close. Only this thread publishes or unpublishes
//   a block; an unpublished block goes to the audio retire list and is freed only once the
//   audio callback can no longer hold it.
// - "SC-bpm2" (UnSyncThreadProc_BPM) finishes one analysis after every block was fed.
// - "SC-dsp" (UnSyncThreadProc_DSP) feeds the time-stretch key lock, which nothing switches on.
// - GUI threads call the operations and read the status code, positions and flags. The
//   record of the opened track (currentSong_Details) is read and written under detailsLock,
//   which the audio thread never takes. A block read anywhere but in the audio callback (the
//   tempo at the play head, GetAudioData, the stretch feed) holds cacheLock, which eviction
//   takes too, so no block is freed under the read.
//
// Hand-overs: a load request is the record and `request`, published by `loadRequested`
// (release) and taken by the streaming thread (acquire). A forced tempo and an announced seek
// are posted as pending values for the streaming thread, so that the analyser and the codec
// are only ever driven by one thread.
//
// The concerns live in their own files: state and play state (CSoundSource.cpp), loading and
// stored details (_Loading), the block cache and the streaming step (_Streaming), the
// analysis and automatic cues (_Analysis), the audio-thread renderer (_Render) with its key
// lock (_KeyLock), pitch, bend and search (_Tempo), beat information and sync (_Sync), cue
// points and the CUE button (_Cues), loops (_Loops), beat jumps (_BeatJumps), the marker list
// (_Markers), scratching and the jog wheel (_Scratch).
//
// Units: frames of the 44100 Hz track; pitch in hundredths of a percent; tempo in BPM.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "codecs/QVCodecBase.h"
#include "codecs/QVCodecMakers.h"
#include "common/QVCriticalSection.h"
#include "common/QVLockFreeQueue.h"
#include "common/QVString.h"
#include "database/TQVDatabaseTrack.h"
#include "dsp/deck/TTrackMarker.h"
#include "dsp/mixer/QVAudioSignalSource.h"
#include "dsp/players/QVSyncTarget.h"

class QVAudioDetection;
class QVMasterCodec;
class QVThread;

class CSoundSource : public QVAudioSignalSource, public QVSyncTarget {
 public:
  static constexpr int kBlockFrames = 44100;
  static constexpr int kMaxBlocks = 20000;
  static constexpr int kMaxTrackFrames = kMaxBlocks * kBlockFrames;  // 882,000,000: refused
  static constexpr int kKeepWholeBelowFrames = 79380001;             // 30 minutes
  static constexpr int kValuesPerBlock = 441;                        // display values, one per 100 frames
  static constexpr int kCueSlots = 12;                               // 10 hot cues, mix-in, mix-out
  static constexpr int kMixInSlot = 10;
  static constexpr int kMixOutSlot = 11;
  static constexpr int kSavedLoops = TQVDatabaseTrack::kLoopCount;
  static constexpr int kLargestReadFrames = 88200;
  static constexpr int kStreamingIntervalMs = 157;
  static constexpr float kSampleToFloat = 3.0e-5f;

  enum StatusCode : int {
    kStatusNone = 0,
    kStatusLoadRequested = 1,
    kStatusOpened = 2,
    kStatusFailed = 4,
    kStatusLoading = 8,
    kStatusAnalysing = 16,
    kStatusReady = 32,
    kStatusRefused = 4096,
    kStatusStreamProgress = 8192,
  };

  // One second of decoded track. Published through `blocks` only when completely decoded.
  struct TAudioBlock {
    short samples[2 * kBlockFrames];  // left, right
    int framesRead = 0;
    std::atomic<int> pinCount{0};
    std::atomic<bool> bpmKnown{false};
    std::atomic<float> bpm{0.0f};
  };

  struct TQueueItemPlayEvent {
    int type = 0;  // 0 play, 1 pause, 2 seek, 3 stop
    int position = 0;
    int seekTarget = -1;
  };

  struct TSavedLoop {
    std::atomic<int> start{-1};
    std::atomic<int> end{-1};
  };

  CSoundSource(int deckIndex, QVString appDataFolder);
  // The seam for tests: the decoders the deck's master codec holds.
  CSoundSource(int deckIndex, QVString appDataFolder, QVCodecMakers const& makers);
  ~CSoundSource() override;
  CSoundSource(CSoundSource const&) = delete;
  CSoundSource& operator=(CSoundSource const&) = delete;

  // Source interface (audio thread, and the getters from GUI threads).
  void GetSamples(float* samples, int frames) override;
  void GetSamplesShort(short* samples, int frames) override;
  float GetCurrentBPM() override;  // any thread; off the audio callback it takes cacheLock
  int GetCurrentPos() override;
  int GetLength() override;
  void BeforeGetSamples(int pass) override;

  // Loading (GUI threads).
  int OpenFileName(QVCodecBase::OpenStruct const* openRequest, TQVDatabaseTrack* record);
  QVString GetFileName();
  QVString GetArtist();
  QVString GetTitle();
  int GetLoadingProgressPercent();
  bool isStream() const { return isStreamTrack.load(std::memory_order_relaxed); }
  void GetEqGainValues(float& low, float& mid, float& high, float& gain);
  void SetEqGainValues(float low, float mid, float high, float gain);
  void SetForceLockBPM(float bpm);
  // The tempo forced by the user (-1, -2, -3: a detection range; -1 also when none).
  float GetForceLockBPM() const { return forcedBPM.load(std::memory_order_relaxed); }
  void setOldBpmDetectionMode(bool on);
  void setAutoCueEnabled(bool on) { autoCueEnabled.store(on, std::memory_order_relaxed); }
  void setAutoCueDetectParams(bool soft, float inThresholdDb, float outThresholdDb);
  void setDetectMusicalKey(bool on) { detectMusicalKey.store(on, std::memory_order_relaxed); }
  void SetPositionAsync(double frames) { pendingPosition.store(frames, std::memory_order_release); }
  // A copy of the opened track's record, taken under detailsLock.
  TQVDatabaseTrack GetCurrentDetails();

  // Play state. mode -1 toggles, 0 pauses, 1 plays.
  void PlayPause(int mode);

  // Display arrays: a reader brackets every read of envelope/onset/second/spare with these.
  void StartUseDisplayData() { displayLock.enterExclusive(); }
  void StopUseDisplayData() { displayLock.leaveExclusive(); }

  // Used by the deck's own concerns (streaming thread unless noted).
  void CloseSource(bool saveDetails = true);
  bool OpenSource();
  bool FillBlock(int index);
  void ClearBlock(int index, int force);
  // Pins: any control thread (cue edits); serialised with eviction by cacheLock.
  void SetCueBuffersAtPos(int frame);
  void ClearCueBuffersAtPos(int frame);
  void ClearCueBufferNumber(int index);
  // Any thread, the audio thread included: the codec hears of it from the streaming thread.
  void announceSeek(double target);
  void PlayStatusChanged(int nowPlaying);
  void loadDetailsFromDatabase();
  void saveDetailsToDatabase();
  void calculateAutoCueInOutPoints(bool soft, float inThresholdDb, float outThresholdDb);
  void UnSyncThreadProc_DISK();
  void UnSyncThreadProc_BPM();

  bool isBlockPresent(int index) const;
  TAudioBlock const* getBlock(int index) const;  // null when absent
  // Block analysed or present: the measure of loading progress.
  bool isBlockLoaded(int index) const;

  // Hooks; nothing installs them in this system. onStatus hears every code as it is raised,
  // on the raising thread (a control, streaming or analysis thread, never the audio thread),
  // including those the tick misses because the next one replaced them; set it before a load.
  std::function<void(int state, CSoundSource*)> onPlayStatus;
  std::function<void(int opened, CSoundSource*)> onOpenClose;
  std::function<void(int code, CSoundSource*)> onStatus;

  // Read and reset by the application's tick. Raised with release: whoever reads a code sees
  // what the deck did before raising it (the open, the analysis results). Only the latest
  // code is kept: raising replaces one the tick has not taken yet.
  std::atomic<int> statusCode{0};
  std::atomic<int> loopStateChanged{0};
  std::atomic<float> streamProgress{0.0f};
  QVString errorText;  // with status 4 from a streaming service; never set in this system

  std::atomic<bool> currentValid{false};
  TQVDatabaseTrack currentSong_Details;  // under detailsLock
  std::mutex detailsLock;

  int const deckIndex;
  QVString const appDataFolder;  // kept, not used

  std::atomic<int> keepWholeTrack{0};
  std::atomic<float> forcedBPM{-1.0f};
  std::atomic<int> analysisComplete{0};
  std::atomic<int> blocksAnalysedCount{0};
  std::atomic<float> bpmResult{0.0f};
  std::atomic<int> analysisDone{0};
  std::atomic<int> analysisStarted{0};
  std::atomic<bool> tempoFixed{false};

  // Display values, one per 100 frames; replaced only under displayLock.
  float* envelope = nullptr;
  float* onset = nullptr;
  float* second = nullptr;
  float* spare = nullptr;
  // The audio thread's view of the envelope, for the beat information. Cleared before the
  // arrays are replaced and published after displayLength, so that a reader that sees the
  // same length before and after loading it holds an array of that length. The envelope's
  // cells are read and written only through SharedCells.h once the array is published.
  std::atomic<float*> beatMarks{nullptr};
  std::atomic<int> displayLength{0};
  std::atomic<int> capacityFrames{0};
  QVCriticalSection displayLock;

  std::atomic<bool> closed{false};
  std::atomic<int> closing{0};
  std::atomic<bool> loadRequested{false};
  std::atomic<int> seekRequested{0};
  std::atomic<double> seekTarget{0.0};
  std::atomic<double> pendingPosition{-1.0};
  // The cue the finished analysis found, and where the open left the play position.
  std::atomic<double> pendingAnalysisCue{-1.0};
  std::atomic<double> positionAtOpen{0.0};

  // Cues and loops as far as loading and streaming read them.
  std::atomic<int> cues[kCueSlots] = {};
  std::atomic<int> selectedCue{0};
  TSavedLoop savedLoops[kSavedLoops];
  std::atomic<int> loopActive{0};
  std::atomic<int> loopInPending{0};
  std::atomic<int> cuePreviewHeld{0};
  std::atomic<int> cueMode{2};
  std::atomic<int> cueHoldCounter{-1};
  std::atomic<int> divisionsPerBeat{64};
  std::atomic<int> loopMode{0};
  std::atomic<bool> detectMusicalKey{false};

  std::atomic<bool> autoCueEnabled{true};
  std::atomic<bool> autoCueSoft{false};
  std::atomic<float> autoCueInThreshold{-10.0f};
  std::atomic<float> autoCueOutThreshold{-12.0f};

  // Transport as far as loading and streaming read it.
  std::atomic<int> playing{0};
  std::atomic<double> position{0.0};
  std::atomic<double> desiredSpeed{1.0};
  std::atomic<double> speed{1.0};
  std::atomic<double> targetSpeed{1.0};
  std::atomic<int> direction{1};
  std::atomic<int> pitch{0};
  std::atomic<int> scratching{0};
  std::atomic<int> jogSearchSum{0};
  std::atomic<int> jogScratchMode{0};
  std::atomic<int> fadeLevel{0};
  int const fadeLength = 441;
  std::atomic<int> playedSinceLoad{0};

  std::atomic<bool> isStreamTrack{false};
  std::atomic<int> opened{0};
  int const blockFrames = kBlockFrames;
  std::atomic<int> blockCount{0};
  std::atomic<int> ready{1};
  std::atomic<int> length{0};

 private:
  static bool diskThreadProc(void* self);
  static bool bpmThreadProc(void* self);

  void createDetector();
  // Open steps 11 and 12: the transport starts over for a new track.
  void resetTransportForOpen();
  // Leaves any loop at once (a close, a seek): ExitLoop(1).
  void exitLoopAtOnce();
  void allocateDisplayArrays();
  void freeDisplayArrays();
  void applyForcedTempo();
  void forwardAnnouncedSeek();
  void drainPlayEvents();
  void startAnalysisWhenComplete();
  // One walk of the streaming step over [from, to): done, left early (no further walk), or
  // the deck is closing (the step ends).
  enum class Walk { Done, Left, EndStep };
  Walk walkBlocks(int from, int to);
  bool isMovable() const;
  int playHeadBlock() const;
  bool loadOrSeekPending() const;
  void raiseStatus(int code);
  // The loading progress, only into a handled code: a just-set 2 or 32 must reach the tick.
  void raiseProgress();

  std::unique_ptr<QVMasterCodec> codec;
  std::unique_ptr<QVAudioDetection> detector;
  std::unique_ptr<QVThread> streamingThread;
  std::unique_ptr<QVThread> analysisThread;
  std::atomic<bool> analysisRunning{false};

  QVCodecBase::OpenStruct request;  // handed over by loadRequested
  TQVDatabaseTrack desiredSong_Details;
  bool desiredValid = false;  // the requested record was found; becomes currentValid at open
  std::mutex openRequestLock;  // GUI threads against each other in OpenFileName
  QVString openedPath;         // under detailsLock
  QVString lastStreamPath;

  std::atomic<bool> oldBpmDetection{false};
  std::atomic<bool> detectorChanged{false};
  bool const smoothEnvelope = true;

  // Pending requests for the streaming thread.
  std::atomic<bool> forceTempoRequested{false};
  bool reanalysisForForcedTempo = false;  // streaming thread, then read by "SC-bpm2"
  std::atomic<int> announcedSeekFrame{-1};
  std::atomic<bool> announcedSeekInLoop{false};

  std::atomic<bool> diskBusy{false};
  // The thread inside the streaming step (the destroying thread once the streaming thread has
  // ended): the open and the close check that they run there.
  std::atomic<std::thread::id> diskStepThread{};
  bool onStreamingStep() const;
  std::mutex cacheLock;  // pins against eviction; never the audio thread
  std::atomic<TAudioBlock*> blocks[kMaxBlocks + 1] = {};
  std::atomic<uint8_t> blockAnalysed[kMaxBlocks] = {};

  // Reports come from the audio thread too: they are pushed with try_push, and one lost to a
  // full queue costs less than an allocation there.
  QVLockFreeQueue<TQueueItemPlayEvent> playEvents;

  // ---- rendering, key lock, tempo and sync (CSoundSource_Render, _KeyLock, _Tempo, _Sync)
 public:
  static constexpr int kMaxFramesPerCall = 4410;
  static constexpr int kGrainFrames = 3528;          // 80 ms
  static constexpr int kGrainCrossfadeFrames = 400;
  static constexpr int kDefaultBeatFrames = 22050;   // 120 BPM, when no tempo is known
  static constexpr int kStretchBufferFrames = 705600;  // 16 s

  // Position and display (any thread unless noted).
  // The play head extrapolated from the last callback, for displays between callbacks.
  int GetCurrentPosSmoothed();
  // Copies cached frames from startFrame on (modulo the length) as floats; absent blocks
  // give zeros. A control thread.
  void GetAudioData(float* out, int startFrame, int frames);
  void SetMasterTempo(int on) { keyLock.store(on != 0 ? 1 : 0, std::memory_order_relaxed); }
  int GetMasterTempo() { return keyLock.load(std::memory_order_relaxed); }
  // The splice measure of the key lock (audio thread).
  double AutoCorrelationInternal(int start, int frames, int lag);

  // Play and tempo (GUI threads).
  void SetPitch(int newPitch);
  int GetPitch() override;
  void SetDirection(int newDirection);
  void SetSpeed(double wanted);
  void SetBrake(int on);
  void SetPitchKey(int cents);
  double GetPitchKey() { return double(pitchKeyCents.load(std::memory_order_relaxed)); }
  int GetOriginalKeyIndex();
  int GetCurrentKeyIndex();
  float GetCurrentBeatSize();
  int ConvertSamplesTo64BeatDivisions(int frames, bool toPowerOfTwo);
  int getNearestBeatSample(int back, int forward);
  void GetNearestBeatsInfo(int& beatPos, int& beatFrames, float& phase, int& index) override;
  int MatchDeckToOtherDeck(CSoundSource* other);
  int SyncDeckToOtherDeck(CSoundSource* other);
  void AdvanceDeckPosition(float frames);
  void BendDown_Click();
  void BendDown_UnClick();
  void BendUp_Click();
  void BendUp_UnClick();
  void SearchLeft_Click();
  void SearchLeft_UnClick();
  void SearchRight_Click();
  void SearchRight_UnClick();
  void BendAndSearch_TimerFunction();

  // Audio thread: the mixer's preparation passes 0 and 1.
  void CalculateNearestBeatsInfo();
  void TryToSyncToOtherDeck(int force);
  // "SC-dsp": the time-stretch key lock's producer step.
  void UnSyncThreadProc_DSP();

  // Transport requests and state the renderer reads (written by GUI threads) ...
  std::atomic<int> braking{0};
  std::atomic<int> externalSpeed{0};  // timecode control; never set in this system
  std::atomic<int> speedRamp{0};      // a fling's slow run-on ramp
  std::atomic<int> stopNow{0};        // the next frame starts a scratch from standstill
  std::atomic<int> wasPlaying{0};
  std::atomic<int> returnToCue{0};
  std::atomic<int> keyLock{0};
  std::atomic<bool> highQualityKeyLock{false};  // never set in this system
  // ... and what it leaves for the others.
  std::atomic<float> lastLeft{0.0f};
  std::atomic<float> lastRight{0.0f};
  std::atomic<int64_t> audioClockNs{0};  // steady clock at the last callback; 0 before the first

  // Key shift, in cents, and its pitch scale. A shifted deck plays through the granular path
  // reading at the scale (times the speed without the key lock), so the pitch moves and the
  // tempo stays.
  std::atomic<int> pitchKeyCents{0};
  std::atomic<double> pitchKeyScale{1.0};

  // Moves of the read position are never cut: the old read goes on for this many frames and
  // crosses over to the new one (a jump, a cue, a loop wrap, a sync nudge); play from a pause
  // rises from the held frame over the same window.
  static constexpr int kJumpFadeFrames = 64;

  // Beat information of the current callback (pass 0), read in pass 1 by the other deck and
  // the samplers.
  std::atomic<int> beatPosition{0};
  std::atomic<int> beatSize{kDefaultBeatFrames};
  std::atomic<float> beatPhase{0.0f};
  std::atomic<int> beatIndex{-1};
  std::atomic<int> beatSizeCache{kDefaultBeatFrames};
  std::atomic<int> syncRequested{0};
  std::atomic<CSoundSource*> syncTarget{nullptr};

  // Pitch bend and search buttons (GUI threads and the GUI tick).
  std::atomic<int> bendDownActive{0};
  std::atomic<int> bendUpActive{0};
  std::atomic<int> jogBend{0};
  std::atomic<int> bendUpPulses{-1};
  std::atomic<int> bendDownPulses{-1};
  std::atomic<double> bendSavedSpeed{1.0};
  std::atomic<int> bendSavedPitch{0};
  std::atomic<float> bendStep{0.0f};
  std::atomic<int> bendLimit{0};
  std::atomic<int> searchBackCounter{-1};
  std::atomic<int> searchForwardCounter{-1};

  // Audio thread only: the speed ramp and the key lock's grains.
  double lastDesiredSpeed = 0.0;
  double speedStep = 0.0;
  int grainCounter = 0;
  int const grainLength = kGrainFrames;
  int grainFadeWindow = -kGrainCrossfadeFrames;
  int const crossfadeLength = kGrainCrossfadeFrames;
  int grainJump = 0;
  int grainSplice = 0;
  int grainSpliceCoarse = 0;
  int grainSearchPos = 0;
  int grainCorrection = 0;

  // Audio thread only: how the last callback ended, and the crossfades under way.
  struct TRenderFades {
    double renderedAt = 0.0;  // the position this renderer stored last
    bool rolling = false;     // the last callback ended playing, inside the track
    double oldHead = 0.0;     // the read the jump left, going on as if nothing happened
    int jumpFrames = 0;       // frames of the jump's crossfade done; 0: none
    float fromLeft = 0.0f;    // the frame heard before play started
    float fromRight = 0.0f;
    int riseFrames = 0;       // frames of the rise from a pause done; 0: none
  };
  TRenderFades fades;

 private:
  struct StretchPath;
  // direction x (1 + pitch / 10000) into targetSpeed, and into desiredSpeed unless scratching.
  void writeTargetSpeed();
  void renderPath(bool stretched, float* out, int frames);
  void GetSamplesOld(float* out, int frames);
  void GetSamplesNew(float* out, int frames);
  bool renderableFramesPresent(double at, double currentSpeed, int frames);
  int gainLevel(double currentSpeed, bool testExternal) const;
  void returnToSelectedCue(double& at);
  int wrapFrame(int frame) const;  // modulo the length, never negative
  void readFrame(int frame, float& left, float& right) const;  // zeros from an absent block
  // How a path reads the cache at a position: the varispeed spline lags one frame; the
  // granular read takes the frame at the position, between frames only when pitch-shifted.
  enum class ReadMode { Varispeed, Granular, GranularShifted };
  void splineFrame(double at, float& left, float& right) const;  // between floor(at) and the next
  void readAt(double at, ReadMode mode, float& left, float& right) const;
  void advanceGrain(double& at, double currentSpeed, double readRate);
  void keyLockFrame(double at, double currentSpeed, ReadMode mode, float& left, float& right);
  // The renderer's crossfades (CSoundSource_Fades.cpp).
  void beginRenderFades(double at);
  void startJumpFade(double headBeforeFrame);
  void crossJumpFade(ReadMode mode, double step, float& left, float& right);
  void riseFromPause(float& left, float& right);
  void endRenderFades(double at, bool rolling);
  float bpmOfBlockAt(double at) const;
  void endBend(std::atomic<int>& active);
  void searchStep(std::atomic<int>& counter, int towards);
  void runJogPulses(std::atomic<int>& pulses, void (CSoundSource::*click)(), void (CSoundSource::*unclick)());
  static void retireDisplayArray(float* array);
  void startStretchPath();
  void stopStretchPath();
  static bool dspThreadProc(void* self);

  // Seams to the cue and loop concern (CSoundSource_Loops.cpp and _Cues.cpp): the
  // renderer's per-frame loop step (loop-in timeout, pending change, deferred exit, wrap;
  // true while an active loop governs the position), the cue follow of a scratched paused
  // deck, and a small move folded into the active loop (false: nothing moves).
  bool renderLoopFrame(double& at);
  void followCueWhileScratching(double at);
  bool moveWithinLoop(float delta);

  struct StretchPathDeleter {
    void operator()(StretchPath* path) const;  // where the type is complete
  };
  std::unique_ptr<StretchPath, StretchPathDeleter> stretch;
  std::unique_ptr<QVThread> dspThread;
  int lastPathStretched = 0;
  float pathSwitchBuffer[2 * kMaxFramesPerCall] = {};

  // ---- cues, loops, beat jumps, markers, scratching and jog
  // The operations run on GUI threads; the scratch timer on the application's "scratch"
  // thread. They post what must happen at a precise moment (a return to the cue, a beat jump,
  // a loop change or exit) as requests that the renderer carries out on the audio thread, so
  // only the audio thread moves `position` while a track plays. Every field shared between
  // these threads is an atomic; a request that crosses another is accepted to be lost.
 public:
  static constexpr int kMaxMarkers = 32;
  static constexpr int kHotCues = 10;
  static constexpr int kMinReloopFrames = 44;
  static constexpr int kLoopInTimeoutBeats = 32;

  // Cues.
  int getCuePos(int slot);  // slot -1: the selected one
  void setCuePos(int frame, int slot);
  void SetCueAtCurrentPos();
  void ClearCurrentCue();
  int GetCurrentCue() { return selectedCue.load(std::memory_order_relaxed); }
  void SetCurrentCue(int slot);
  int GetMixInCue() { return 0; }
  int GetMixOutCue() { return length.load(std::memory_order_relaxed); }
  void CUEClick();
  void CUEUnClick();
  void CUE();
  void CUEplay();
  void BackToTop();
  bool GetCanSetCuePointNow();

  // Loops, in 64ths of a beat; non-zero when done, 0 when refused.
  int DoLoopInEnd();
  int DoLoopFixed(int divisions, bool snap);
  int DoInstantLoopFixed(int divisions);
  int ResizeLoop(int deltaFrames);
  int MoveLoop(int deltaFrames);
  int ReLoop();
  void ExitLoop(int now);
  void SaveOrRecallLoopNo(int i);
  void SetLoopNo(int i, int start, int end);
  int GetLoopNoStart(int i);
  int GetCurrentLoopSize();
  int GetLoopSizeIn64Divisions();
  void setLoopMode(int mode) { loopMode.store(mode, std::memory_order_relaxed); }
  // The loop-in button's length in sixteenths of a beat for the sixteenths elapsed since the
  // loop start: powers of two, rounded through the engine's fast logarithm.
  static int64_t loopInSixteenths(int sixteenthsElapsed);

  // Beat and bar jumps.
  void SkipBeatPrev();
  void SkipBeatNext();
  void SkipBarPrev();
  void SkipBarNext();

  // Markers: rebuilt on every call into `markers`; the list stays the deck's.
  void GetTrackMarkers(TTrackMarker** list, int& count);

  // Scratching and the jog wheel.
  void ScratchMouseBegin(int x, int relative);
  void ScratchMouseMove(int x);
  void ScratchMouseEnd();
  void ScratchJogWheelHold(int touched);
  void ScratchJogWheelBegin();
  void ScratchJogWheelMove(int value, int previous, int encoding, int touched, int hidSpeed);
  void SearchJogWheelMove(int value, int range);
  void ScratchTimerUpdate(int limit);

  // Renderer side (audio thread), on the renderer's play position `pos`. At the start of
  // every callback, paused or not: the posted jumps and the loop changes a paused deck takes
  // at once. Per output frame: the loop-in timeout and, unless scratching, a pending loop
  // change, a deferred exit and the wrap; true while an active loop governs the position
  // (the track ends do not apply then).
  void applyLoopAndJumpRequests(double& pos);
  // Audio thread, at the start of every callback: where a posted move puts the play position
  // `pos`, or -1 when nothing moves it. A move asked for (a seek, a cue) wins; the analysis's
  // cue only moves a paused deck that nobody moved, scratched or played since the open left it.
  double takePositionRequest(double pos);
  bool runLoopAtFrame(double& pos);

  std::atomic<int> cueMayBeSet{0};

  // A loop, both ends included. It crosses threads packed into one 64-bit value (start
  // high, end low), so that no reader ever pairs the start of one loop with the end of another;
  // the length is always derived.
  struct TLoopSpan {
    int start = 0;
    int end = 0;
    int frames() const { return end - start + 1; }
  };
  static uint64_t packLoop(int start, int end) {
    return (uint64_t(uint32_t(start)) << 32) | uint64_t(uint32_t(end));
  }
  static TLoopSpan unpackLoop(uint64_t packed) { return {int(uint32_t(packed >> 32)), int(uint32_t(packed))}; }
  TLoopSpan currentLoop() const { return unpackLoop(activeLoop.load(std::memory_order_acquire)); }
  TLoopSpan nextLoop() const { return unpackLoop(pendingLoop.load(std::memory_order_acquire)); }
  TLoopSpan previousLoop() const { return unpackLoop(lastLoop.load(std::memory_order_relaxed)); }

  std::atomic<bool> snapToBeat{true};
  std::atomic<uint64_t> activeLoop{0};
  std::atomic<uint64_t> pendingLoop{0};
  std::atomic<bool> loopChangePending{false};
  std::atomic<uint64_t> lastLoop{packLoop(-1, -2)};  // none: shorter than any loop
  std::atomic<int> slipSum{0};
  std::atomic<int> loopPasses{0};
  std::atomic<bool> loopExitRequested{false};
  // A paused deck's loop change, taken over by the next callback.
  std::atomic<bool> loopApplyRequested{false};
  // Beat jumps not yet taken by the renderer, in frames (relative to `position`).
  std::atomic<double> pendingJumpFrames{0.0};

  TTrackMarker markers[kMaxMarkers];

  std::atomic<int> scratchStart{0};
  std::atomic<int> scratchPressX{0};
  std::atomic<int> scratchLastX{0};
  std::atomic<int> scratchMove{0};
  std::atomic<int> scratchRelative{0};
  std::atomic<int> scratchRelativeSum{0};
  std::atomic<int> jogScratching{0};
  std::atomic<float> jogSum{0.0f};
  std::atomic<float> jogStepSize{0.0f};
  std::atomic<int> jogIdleTicks{0};
  std::atomic<int> jogBackward{-1};
  std::atomic<int> jogTouched{0};

 private:
  // Called by the open: no loop, no request and no scratch carry over to a new track.
  void resetCuesLoopsAndScratchForOpen();
  // Load, destruction and `ready`: what every cue operation needs.
  bool acceptsControl() const;
  // Movable with a track open: what loops and jumps need.
  bool canLoop() const;
  int selectedCueFrame() const;
  // The renderer may change or leave a loop now: whole beats of passes for short loops.
  bool onLoopBoundary(int size64ths) const;
  // A new active loop (and the same as pending), counted from its first pass.
  void startLoop(int start, int end);
  bool isActiveLoopOfSize(int divisions);
  int takeBeatFrames();  // lrintf(beat length), kept in beatSizeCache
  void leaveLoopAtOnce();
  void takePendingLoop(uint64_t next);
  void jumpOneBeat(bool forward);
  int scratchTarget(int64_t frame) const;
  void endJogScratch();
};
