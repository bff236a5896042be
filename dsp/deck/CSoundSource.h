// CSoundSource: the deck player. One object per deck holds one track, streams it from disk
// into a cache of one-second 16-bit blocks, analyses it, and renders it for the mixer.
//
// Threads and who owns what:
// - The audio thread owns the deck's state (TDeckState: transport, bend and search, cues,
//   loops, scratch, sync) and the renderer's (TDeckRender). Every other thread changes the
//   state only by a request (TDeckRequest): the operations below post one into the deck's one
//   ordered queue, and the audio thread takes them at the start of its next callback, in the
//   order they were made, allocating nothing; a request made while a load is pending waits for
//   the open or is refused, as its kind says. After each callback the audio thread publishes
//   the state (a seqlock); the getters show it with the requests not yet taken applied on top,
//   by the same code, so an operation's answer and what the GUI reads next are what the audio
//   thread will do. The control side serialises its posts under its own lock, which the audio
//   thread never takes.
// - "SC-streaming" (UnSyncThreadProc_DISK) owns the codec, the analyser while blocks are fed,
//   the block cache and the whole open and close; it reports an open to the state as a
//   request. Only this thread publishes or unpublishes a block; an unpublished block goes to
//   the audio retire list and is freed only once the audio callback can no longer hold it.
//   It follows the play head through the published head (position, speed, loop).
// - "SC-bpm2" (UnSyncThreadProc_BPM) finishes one analysis after every block was fed; it posts
//   the automatic cues as a request. It works on its own detector and display arrays, so a
//   load never waits for it: a track that closes leaves its analysis to finish apart, and an
//   analysis publishes its results (under analysis_.publishLock) only while its track is open.
// - "SC-dsp" (UnSyncThreadProc_DSP) feeds the time-stretch key lock, which nothing switches on.
// - The record of the opened track (the details) is read and written under detailsLock_, which
//   the audio thread never takes. A block read anywhere but in the audio callback holds
//   cacheLock_, which eviction takes too, so no block is freed under the read. The display
//   arrays are shared: a reader holds them for as long as it reads.
//
// The concerns live in their own files: the state, requests and lifecycle (CSoundSource.cpp),
// loading and stored details (_Loading), the block cache and the streaming step (_Streaming),
// the analysis and automatic cues (_Analysis), the audio-thread renderer (_Render) with its
// crossfades (_Fades) and key lock (_KeyLock, _Stretch), pitch, bend and search (_Tempo), beat
// information and sync (_Sync), cue points and the CUE button (_Cues), loops (_Loops), beat
// jumps (_BeatJumps), the marker list (_Markers), scratching and the jog wheel (_Scratch).
//
// Units: frames of the 44100 Hz track; pitch in hundredths of a percent; tempo in BPM.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "codecs/QVCodecBase.h"
#include "codecs/QVCodecMakers.h"
#include "common/QVLockFreeQueue.h"
#include "common/QVOrderedQueue.h"
#include "common/QVSeqlock.h"
#include "common/QVSharedSlot.h"
#include "common/QVString.h"
#include "database/TQVDatabaseTrack.h"
#include "dsp/deck/DeckDisplayArrays.h"
#include "dsp/deck/DeckDisplaySnapshot.h"
#include "dsp/deck/DeckRequest.h"
#include "dsp/deck/DeckState.h"
#include "dsp/deck/SpliceSearch.h"
#include "dsp/deck/TTrackMarker.h"
#include "dsp/mixer/QVAudioSignalSource.h"
#include "dsp/players/QVSyncTarget.h"

class DeckProbe;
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
  static constexpr int kCueSlots = TDeckCues::kSlots;                // 10 hot cues, mix-in, mix-out
  static constexpr int kMixInSlot = 10;
  static constexpr int kMixOutSlot = 11;
  static constexpr int kSavedLoops = TQVDatabaseTrack::kLoopCount;
  static constexpr int kLargestReadFrames = 88200;
  static constexpr int kStreamingIntervalMs = 157;
  static constexpr int kFadeFrames = 441;  // the level's full scale: a stop fades over 10 ms
  static constexpr float kSampleToFloat = 3.0e-5f;
  static_assert(kSavedLoops == TDeckLoops::kSaved, "the record's loops are the deck's");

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

  // One second of decoded track. Published through the cache only when completely decoded.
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

  using TLoopSpan = TDeckLoopSpan;

  CSoundSource(int deckIndex, QVString appDataFolder);
  // The seam for tests: the decoders the deck's master codec holds.
  CSoundSource(int deckIndex, QVString appDataFolder, QVCodecMakers const& makers);
  ~CSoundSource() override;
  CSoundSource(CSoundSource const&) = delete;
  CSoundSource& operator=(CSoundSource const&) = delete;

  int deckIndex() const { return deckIndex_; }

  // ---- source interface (audio thread; the getters from any thread, without locks)
  void GetSamples(float* samples, int frames) override;
  void GetSamplesShort(short* samples, int frames) override;
  float GetCurrentBPM() override;  // off the audio callback it takes the cache lock
  int GetCurrentPos() override;
  int GetLength() override;  // changes only once a load request has ended
  void BeforeGetSamples(int pass) override;

  // ---- the deck as the GUI sees it (control threads, never the audio thread)
  // The published state with the requests not yet taken applied on top.
  TDeckState state();
  bool isPlaying() { return state().transport.playing != 0; }
  // The play head extrapolated from the last callback, for displays between callbacks.
  int GetCurrentPosSmoothed();
  // What the displays read of the deck in one frame, under one hold of the control lock and
  // one read of the published state: the values the getters above would give, all of the
  // same state. The tempo is then read from the block under that play head (cache lock).
  DeckDisplaySnapshot displaySnapshot();
  // Raised with release by the raising thread; read and reset by the application's tick.
  // Only the latest code is kept: raising replaces one the tick has not taken yet.
  int takeStatusCode() { return statusCode_.exchange(0, std::memory_order_acq_rel); }
  bool takeLoopStateChanged() { return loopStateChanged_.exchange(0, std::memory_order_acq_rel) != 0; }
  float streamProgress() const { return streamProgress_.load(std::memory_order_relaxed); }
  // The message of a failed streaming-service load (with status 4), taken once; empty if none.
  QVString takeLoadError();
  // onStatus hears every code as it is raised, on the raising thread (a control, streaming or
  // analysis thread, never the audio thread), including those the tick misses because the
  // next one replaced them. Set it before a load; nothing in the application installs one.
  void setStatusHook(std::function<void(int code)> hook) { onStatus_ = std::move(hook); }
  // The shared display values, held by the caller for as long as it reads them; null when
  // no track is open.
  std::shared_ptr<TDeckDisplayArrays const> displayArrays() const { return displayArrays_.load(); }

  // ---- loading (control threads)
  int OpenFileName(QVCodecBase::OpenStruct const* openRequest, TQVDatabaseTrack* record);
  bool isLoadPending() const { return loadRequested_.load(std::memory_order_acquire); }
  // Set by the close of a track; the application clears it before an unload and waits for it.
  bool isClosed() const { return closed_.load(std::memory_order_acquire); }
  void resetClosed() { closed_.store(false, std::memory_order_release); }
  QVString GetFileName();
  QVString GetArtist();
  QVString GetTitle();
  int GetLoadingProgressPercent();
  bool isStream() const { return isStreamTrack_.load(std::memory_order_relaxed); }
  void GetEqGainValues(float& low, float& mid, float& high, float& gain);
  void SetEqGainValues(float low, float mid, float high, float gain);
  // Forgets the texts shown for the track (an unload empties the deck's titles at once).
  void clearTrackTexts();
  void SetForceLockBPM(float bpm);
  // The tempo forced by the user (-1, -2, -3: a detection range; -1 also when none).
  float GetForceLockBPM() const { return forcedBPM_.load(std::memory_order_relaxed); }
  void setOldBpmDetectionMode(bool on);
  void setAutoCueEnabled(bool on) { settings_.autoCueEnabled.store(on, std::memory_order_relaxed); }
  void setAutoCueDetectParams(bool soft, float inThresholdDb, float outThresholdDb);
  // Stored for the setting; the deck analyses no key.
  void setDetectMusicalKey(bool on) { settings_.detectMusicalKey.store(on, std::memory_order_relaxed); }
  bool detectsMusicalKey() const { return settings_.detectMusicalKey.load(std::memory_order_relaxed); }
  void SetPositionAsync(double frames);
  // A copy of the opened track's record, taken under the details lock.
  TQVDatabaseTrack GetCurrentDetails();

  // ---- play and tempo (control threads). Play: mode -1 toggles, 0 pauses, 1 plays.
  void PlayPause(int mode);
  // Key lock. With the time-stretch path chosen, switching it on prepares that path (its
  // buffers and thread) on the calling thread the first time, before the audio thread is asked.
  void SetMasterTempo(int on);
  void useTimeStretchKeyLock(bool on);
  int GetMasterTempo() { return state().transport.keyLock; }
  void SetPitch(int newPitch);
  int GetPitch() override;
  void SetDirection(int newDirection);
  void SetSpeed(double wanted);
  void SetBrake(int on);
  void SetPitchKey(int cents);
  double GetPitchKey() { return double(state().transport.pitchKeyCents); }
  int GetOriginalKeyIndex();
  int GetCurrentKeyIndex();
  float GetCurrentBeatSize();
  int ConvertSamplesTo64BeatDivisions(int frames, bool toPowerOfTwo);
  int getNearestBeatSample(int back, int forward);
  void GetNearestBeatsInfo(int& beatPos, int& beatFrames, float& phase, int& index) override;
  int MatchDeckToOtherDeck(CSoundSource* other);
  int SyncDeckToOtherDeck(CSoundSource* other);
  void BendDown_Click();
  void BendDown_UnClick();
  void BendUp_Click();
  void BendUp_UnClick();
  // Drops any held bend without giving the pitch back (a reset of the pitch does that).
  void CancelBends();
  void SearchLeft_Click();
  void SearchLeft_UnClick();
  void SearchRight_Click();
  void SearchRight_UnClick();
  void BendAndSearch_TimerFunction();
  // Copies cached frames from startFrame on (modulo the length) as floats; absent blocks give
  // zeros. A control thread.
  void GetAudioData(float* out, int startFrame, int frames);

  // ---- cues (control threads)
  int getCuePos(int slot);  // slot -1: the selected one
  void setCuePos(int frame, int slot);
  void SetCueAtCurrentPos();
  void ClearCurrentCue();
  int GetCurrentCue() { return state().cues.selected; }
  void SetCurrentCue(int slot);
  int GetMixInCue() { return 0; }
  int GetMixOutCue() { return GetLength(); }
  void CUEClick();
  void CUEUnClick();
  void CUE();
  void CUEplay();
  void BackToTop();
  bool GetCanSetCuePointNow();
  static bool canSetCuePointNow(TDeckState const& s);

  // ---- loops, in 64ths of a beat; non-zero when done, 0 when refused (control threads)
  static constexpr int kMaxMarkers = 32;
  static constexpr int kHotCues = 10;
  static constexpr int kMinReloopFrames = 44;
  static constexpr int kLoopInTimeoutBeats = 32;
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
  int loopSizeIn64Divisions(TDeckState const& s) const;  // 0 with no active loop
  void setLoopMode(int mode);
  // The loop-in button's length in sixteenths of a beat for the sixteenths elapsed since the
  // loop start: powers of two, rounded through the engine's fast logarithm.
  static int64_t loopInSixteenths(int sixteenthsElapsed);

  // ---- beat and bar jumps (control threads)
  void SkipBeatPrev();
  void SkipBeatNext();
  void SkipBarPrev();
  void SkipBarNext();

  // ---- markers (the GUI tick): rebuilt on every call; the list stays the deck's.
  void GetTrackMarkers(TTrackMarker** list, int& count);
  // The same, of a state the caller read (a frame's snapshot).
  void GetTrackMarkers(TDeckState const& s, TTrackMarker** list, int& count);

  // ---- scratching and the jog wheel (control threads; the timer on the "scratch" thread)
  void ScratchMouseBegin(int x, int relative);
  void ScratchMouseMove(int x);
  void ScratchMouseEnd();
  void ScratchJogWheelHold(int touched);
  void ScratchJogWheelBegin();
  void ScratchJogWheelMove(int value, int previous, int encoding, int touched, int hidSpeed);
  void SearchJogWheelMove(int value, int range);
  void ScratchTimerUpdate(int limit);
  void ToggleJogScratchMode();

  // ---- renderer constants
  static constexpr int kMaxFramesPerCall = 4410;
  static constexpr int kGrainFrames = 3528;  // 80 ms
  static constexpr int kGrainCrossfadeFrames = 400;
  static constexpr int kDefaultBeatFrames = 22050;  // 120 BPM, when no tempo is known
  static constexpr int kStretchBufferFrames = 705600;  // 16 s
  // Moves of the read position are never cut: the old read goes on for this many frames and
  // crosses over to the new one (a jump, a cue, a loop wrap, a sync nudge); play from a pause
  // rises from the held frame over the same window.
  static constexpr int kJumpFadeFrames = 64;

 private:
  friend class DeckProbe;

  // =========================================================================================
  // Requests: the control side (CSoundSource.cpp)
  // =========================================================================================
  // Answers the request as the audio thread will, on the view, and posts it; one that waits
  // for a pending open is posted right after the open (or the failed open).
  int request(TDeckRequest r);
  int requestUnderLock(TDeckRequest r, bool& changedDetails);
  void post(TDeckRequest r);
  // The deck as the control side works it out: the published state with the requests the
  // audio thread has not taken yet applied on top.
  TDeckState viewLocked();
  TDeckState viewLocked(TDeckPublished const& published);
  static bool loopsShownDiffer(TDeckLoops const& a, TDeckLoops const& b);

  // Takes one request on a state. `live` is the audio thread on its own state: the request's
  // effects outside the state happen (the codec hears of a seek, play reports), and the
  // environment is read without locks. Otherwise the state is a view and nothing else is
  // touched.
  int apply(TDeckState& s, TDeckRequest const& r, bool live);

  // The log of requests the audio thread has not taken is folded into a view of its own once
  // it grows this long (no callback drains it: no audio device, a stalled callback), so that
  // neither its memory nor the work of each view grows without bound.
  static constexpr size_t kRequestLogFoldAt = 256;
  void foldRequestLog();

  struct TControlSide {
    std::mutex lock;
    uint64_t posted = 0;
    std::deque<TDeckRequest> log;       // posted and not yet taken, after `foldedSeq`
    TDeckState folded;                  // the view up to request `foldedSeq`
    uint64_t foldedSeq = 0;             // 0 before any fold
    std::vector<TDeckRequest> waiting;  // made while a load pends, posted after its open
    QVOrderedQueue<TDeckRequest> queue;
  };
  TControlSide control_;

  // =========================================================================================
  // The audio thread's side: taking requests, publishing (CSoundSource.cpp)
  // =========================================================================================
  void takeRequests();
  void publish();

  TDeckState state_;       // audio thread
  TDeckRender render_;     // audio thread
  SpliceSearch splice_;    // audio thread: the key lock's scratch
  uint64_t takenSeq_ = 0;  // audio thread: the last request taken
  QVSeqlock<TDeckPublished> published_;
  QVSeqlock<TDeckHead> head_;
  QVSeqlock<TDeckBeatInfo> beatInfo_;
  int64_t audioClockNs_ = 0;  // audio thread

  // The environment a request reads besides the state: the tempo of the block under the play
  // head and the beat marks. Live, without locks (the audio callback); else under the cache
  // lock and holding the display arrays.
  bool movable(TDeckState const& s) const;
  float bpmAt(TDeckState const& s, bool live) const;
  float beatFramesAt(TDeckState const& s, bool live) const;  // 0 when not movable
  int to64ths(TDeckState& s, bool live, int frames, bool toPowerOfTwo) const;
  int nearestBeat(TDeckState const& s, bool live, int back, int forward) const;
  // The getters' arithmetic, shared by the snapshot: the play head extrapolated from the
  // callback that published it, and the tempo of the block under a play head.
  int smoothedPosition(double position, int playing, double speed, int64_t audioClockNs) const;
  float bpmUnderHead(double position, bool movable) const;

  // =========================================================================================
  // Loading and the stored details (CSoundSource_Loading.cpp)
  // =========================================================================================
  void CloseSource(bool saveDetails = true);
  bool OpenSource();
  void loadDetailsFromDatabase(TDeckOpenedTrack& opened);
  void saveDetailsToDatabase();
  // What of the open track its library record keeps: the cue slots, the selected cue, the mix
  // points' user marks, the saved loops, the suggested tempo, the EQ and the gain.
  struct TStoredDetails {
    int cues[kCueSlots] = {};
    int selectedCue = 0;
    bool mixInByUser = false;
    bool mixOutByUser = false;
    TDeckLoopSpan saved[kSavedLoops] = {};
    float suggestedBpm = -1.0f;
    float eq[3] = {};
    float gain = 0.0f;
    bool gainValid = false;
    bool operator==(TStoredDetails const&) const = default;
  };
  // The details as the state `s` and the record in memory hold them (takes the details lock).
  TStoredDetails storedDetailsOf(TDeckState const& s);
  TStoredDetails storedDetailsOf(TDeckOpenedTrack const& opened);
  // Streaming thread: gives the record to the library when its details changed since it last
  // did. A cue set by any path reaches the library's record within a step, not at the close.
  void storeChangedDetails();
  // A control thread changed a detail: the streaming thread looks at once.
  void detailsChanged();
  void takeLoadRequest(TDeckState& s, uint64_t seq, bool live);
  void takeOpen(TDeckState& s, TDeckRequest const& r, bool live);
  void takeClose(TDeckState& s, bool live);
  static void takeShortened(TDeckState& s, TDeckRequest const& r);
  // Open steps 11 and 12: the transport starts over for a new track.
  void resetTransportForOpen(TDeckState& s, bool live);
  void playStatusChanged(TDeckState& s, int nowPlaying, bool live);
  void setPlay(TDeckState& s, int mode, bool live);
  void raiseStatus(int code);
  // The loading progress, only into a handled code: a just-set 2 or 32 must reach the tick.
  void raiseProgress();

  // =========================================================================================
  // The block cache and the streaming step (CSoundSource_Streaming.cpp)
  // =========================================================================================
  static bool diskThreadProc(void* self);
  void UnSyncThreadProc_DISK();
  void takeLoadInStep();
  bool FillBlock(int index);
  // The decoder ran out at `frame`, before the length the file declared: the track ends there.
  void noteDecodedEnd(int frame);
  // Nothing at all decoded from an open file: the library marks it, and the user hears once.
  void reportUndecodable(QVString const& path);
  void ClearBlock(int index, int force);
  // Pins: the streaming thread follows the cue slots; any thread in tests.
  void SetCueBuffersAtPos(int frame);
  void ClearCueBuffersAtPos(int frame);
  void ClearCueBufferNumber(int index);
  void followCuePins();
  bool isBlockPresent(int index) const;
  TAudioBlock const* getBlock(int index) const;  // null when absent
  // Block analysed or present: the measure of loading progress.
  bool isBlockLoaded(int index) const;
  // Any thread, the audio thread included: the codec hears of it from the streaming thread.
  void announceSeek(TDeckState const& s, double target);
  void forwardAnnouncedSeek();
  void drainPlayEvents();
  // One walk of the streaming step over [from, to): done, left early (no further walk), or
  // the deck is closing (the step ends).
  enum class Walk { Done, Left, EndStep };
  Walk walkBlocks(int from, int to);
  // The play head the streaming thread follows: the published one, or, until the audio thread
  // has taken the track this thread opened last, where that open puts it (at rest).
  TDeckHead followedHead() const;
  int playHeadBlock() const;
  bool onStreamingStep() const;
  void allocateDisplayArrays();
  void freeDisplayArrays();
  void replaceDisplayArrays(std::shared_ptr<TDeckDisplayArrays> arrays);

  struct TStreaming {
    std::unique_ptr<QVMasterCodec> codec;
    std::unique_ptr<QVThread> thread;
    // Holds `thread` still while a control or analysis thread wakes it: the deck's construction
    // and destruction set and take it under this lock (the audio thread only tries a wake-up,
    // and it has stopped before a deck is destroyed).
    std::mutex wakeLock;
    QVCodecBase::OpenStruct request;  // handed over by loadRequested_
    TQVDatabaseTrack desiredDetails;
    bool desiredValid = false;  // the requested record was found; becomes detailsValid at open
    QVString openedPath;        // under detailsLock_
    QVString lastStreamPath;
    std::atomic<int> opened{0};
    std::atomic<int> length{0};
    std::atomic<int> blockCount{0};
    std::atomic<int> keepWholeTrack{0};
    std::atomic<int> capacityFrames{0};
    std::atomic<bool> busy{false};
    // The thread inside the streaming step (the destroying thread once the streaming thread
    // has ended): the open and the close check that they run there.
    std::atomic<std::thread::id> stepThread{};
    std::atomic<int> announcedSeekFrame{-1};
    std::atomic<bool> announcedSeekInLoop{false};
    std::atomic<bool> forceTempoRequested{false};
    bool reanalysisForForcedTempo = false;  // streaming thread
    int pinnedCues[kCueSlots] = {};         // the cue frames whose blocks carry a pin
    uint32_t pinnedOpens = 0;               // the open those pins belong to
    uint32_t opens = 0;                     // opens reported so far
    double openedAt = 0.0;                  // where the last open puts the play head
    TStoredDetails storedDetails;           // as the library's record last got them
    std::atomic<bool> detailsTouched{false};  // a control thread changed a detail since
  };
  TStreaming streaming_;

  struct TBlockCache {
    std::atomic<TAudioBlock*> blocks[kMaxBlocks + 1] = {};
    std::atomic<uint8_t> analysed[kMaxBlocks] = {};
  };
  TBlockCache cache_;
  mutable std::mutex cacheLock_;  // pins against eviction; never the audio thread

  // Display values, one per 100 frames, replaced by the streaming thread at open and close.
  // The audio thread reads the envelope through beatMarks_ for the beat information: cleared
  // before the arrays are replaced and published after displayLength_, so that a reader that
  // sees the same length before and after loading it holds an array of that length; the
  // arrays go through the retire list, so the pointer read in a callback stays valid for it.
  // The envelope's and the onset curve's cells are read and written only through SharedCells.h.
  QVSharedSlot<TDeckDisplayArrays> displayArrays_;
  std::atomic<float*> beatMarks_{nullptr};
  std::atomic<int> displayLength_{0};

  // =========================================================================================
  // Analysis (CSoundSource_Analysis.cpp)
  // =========================================================================================
  // What one analysis works on, taken when it starts: the track it may publish for (its open's
  // number), the detector that was fed its blocks, and its display arrays.
  struct TAnalysisRun {
    CSoundSource* deck = nullptr;
    uint32_t opens = 0;
    std::shared_ptr<QVAudioDetection> detector;
    std::shared_ptr<TDeckDisplayArrays> arrays;
    int frames = 0;
    bool keepGain = false;  // a second pass after a forced tempo keeps the first's gain
    float forcedBpm = -1.0f;
  };
  // An analysis and the thread it runs on; the thread goes first, so the run outlives it.
  struct TAnalysisJob {
    std::unique_ptr<TAnalysisRun> run;
    std::unique_ptr<QVThread> thread;
  };
  static bool bpmThreadProc(void* run);
  void UnSyncThreadProc_BPM(TAnalysisRun const& run);
  // Publishes a finished analysis when its track is still open; true when it did.
  bool publishAnalysis(TAnalysisRun const& run, bool ok);
  // The close's part: an analysis still running is left to finish apart with its detector.
  void leaveAnalysisRunning();
  void reapFinishedAnalyses();
  void createDetector();
  void applyForcedTempo();
  void startAnalysisWhenComplete();
  void calculateAutoCueInOutPoints(bool soft, float inThresholdDb, float outThresholdDb);
  void takeAutoCues(TDeckState& s, TDeckRequest const& r);

  struct TAnalysis {
    std::shared_ptr<QVAudioDetection> detector;
    TAnalysisJob job;                         // the open track's, on the streaming thread
    std::vector<TAnalysisJob> leftRunning;    // closed tracks' analyses still finishing
    std::mutex publishLock;                   // an analysis's results against the close
    uint32_t publishFor = 0;                  // under publishLock: the open track's number, or 0
    std::atomic<bool> running{false};
    std::atomic<int> complete{0};
    std::atomic<int> blocksAnalysed{0};
    std::atomic<float> bpmResult{0.0f};
    std::atomic<int> done{0};
    std::atomic<int> started{0};
  };
  TAnalysis analysis_;
  std::atomic<float> forcedBPM_{-1.0f};

  // Settings the control threads write and the streaming and analysis threads read.
  struct TSettings {
    std::atomic<bool> autoCueEnabled{true};
    std::atomic<bool> autoCueSoft{false};
    std::atomic<float> autoCueInThreshold{-10.0f};
    std::atomic<float> autoCueOutThreshold{-12.0f};
    std::atomic<bool> detectMusicalKey{false};
    std::atomic<bool> oldBpmDetection{false};
    std::atomic<bool> detectorChanged{false};
    std::atomic<bool> highQualityKeyLock{false};  // only tests switch the stretch path on
    std::atomic<bool> keyLockAsked{false};        // the last key lock asked of the deck
  };
  TSettings settings_;

  // =========================================================================================
  // The renderer (CSoundSource_Render.cpp, _Fades.cpp, _KeyLock.cpp, _Stretch.cpp)
  // =========================================================================================
  struct StretchPath;
  void renderPath(TDeckState& s, bool stretched, float* out, int frames);
  void GetSamplesOld(TDeckState& s, float* out, int frames);
  void GetSamplesNew(TDeckState& s, float* out, int frames);
  void takeRenderRequests(TDeckState& s, double& at);
  bool renderableFramesPresent(TDeckState const& s, double at, double currentSpeed, int frames);
  int gainLevel(TDeckState const& s, double currentSpeed) const;
  bool steadyKeyLock(TDeckState const& s, double currentSpeed) const;
  void returnToSelectedCue(TDeckState& s, double& at);
  int wrapFrame(int frame, int len) const;  // modulo the length, never negative
  void readFrame(int frame, float& left, float& right) const;  // zeros from an absent block
  // How a path reads the cache at a position: the varispeed spline lags one frame; the
  // granular read takes the frame at the position, between frames only when pitch-shifted.
  enum class ReadMode { Varispeed, Granular, GranularShifted };
  void splineFrame(double at, int len, float& left, float& right) const;  // between floor(at) and the next
  void readAt(double at, int len, ReadMode mode, float& left, float& right) const;
  // The splice measure of the key lock (audio thread).
  double AutoCorrelationInternal(int start, int frames, int lag) const;
  void advanceGrain(double& at, double currentSpeed, double readRate);
  // The splice (-151 ... 151) where the crossfade's frames at searchAt correlate best with the
  // frames the grain's jump away: a coarse pass every 4 frames, then the 7 around the best.
  int bestSplice(int searchAt, int jump);
  // Reads the frames bestSplice compares into splice_; false when part of them is not cached or
  // lies too near an end of the track (the search then correlates over the blocks, lag by lag).
  bool readSpliceStretch(int start, int lowestLag);
  void keyLockFrame(double at, int len, double currentSpeed, ReadMode mode, float& left, float& right);
  // A steady key lock (no ramp, loop, fade, key shift or scratch) over up to `frames` frames at
  // out, scaled by `level`: the frames keyLockFrame would give, without its per-frame calls.
  // Stops before a grain boundary and before the read would leave the track; returns the
  // frames rendered and leaves `held` at the last of them.
  int keyLockRun(double& at, int len, int direction, float level, float* out, int frames, float (&held)[2]);
  void beginRenderFades(TDeckState const& s, double at);
  void startJumpFade(double headBeforeFrame);
  void crossJumpFade(ReadMode mode, int len, double step, float& left, float& right);
  void riseFromPause(float& left, float& right);
  void endRenderFades(double at, bool rolling);
  float bpmOfBlockAt(double at, bool live) const;
  // The stretch path is made when first needed, on a control thread, and kept until the deck
  // goes: the audio thread only ever sees null or a finished path.
  void prepareStretchPath();
  void stopStretchPath();
  static bool dspThreadProc(void* self);
  void UnSyncThreadProc_DSP();

  std::atomic<StretchPath*> stretch_{nullptr};
  std::mutex stretchStartLock_;  // control threads, around the making of the path
  std::unique_ptr<QVThread> dspThread_;
  float pathSwitchBuffer_[2 * kMaxFramesPerCall] = {};  // audio thread

  // =========================================================================================
  // Operations on a state (audio thread live, or a view): tempo, sync, cues, loops, jumps,
  // scratching (CSoundSource_Tempo, _Sync, _Cues, _Loops, _BeatJumps, _Scratch)
  // =========================================================================================
  // direction x (1 + pitch / 10000) into targetSpeed, and into desiredSpeed unless scratching.
  void writeTargetSpeed(TDeckState& s);
  void setPitch(TDeckState& s, int newPitch);
  void setDirection(TDeckState& s, int newDirection, bool live);
  void setBrake(TDeckState& s, int on);
  void setPitchKey(TDeckState& s, int cents);
  int pitchOf(TDeckState const& s) const;
  void bendClick(TDeckState& s, bool up);
  void bendUnClick(TDeckState& s, bool up);
  void bendAndSearchTick(TDeckState& s);
  void runJogPulses(TDeckState& s, int& pulses, bool up);
  void searchStep(TDeckState& s, int& counter, int towards);
  int matchTo(TDeckState& s, TDeckRequest const& r, bool live);
  int syncTo(TDeckState& s, TDeckRequest const& r, bool live);
  // Audio thread: the mixer's preparation passes 0 and 1.
  void CalculateNearestBeatsInfo();
  void TryToSyncToOtherDeck(int force);
  void AdvanceDeckPosition(float frames);
  // Loop changes tell the application's tick; only the audio thread's own state raises it.
  void loopChanged(bool live) {
    if (live) loopStateChanged_.store(1, std::memory_order_relaxed);
  }

  bool acceptsControl(TDeckState const& s) const;
  void setCue(TDeckState& s, int frame, int slot);
  void cueClick(TDeckState& s, bool live);
  void cueUnClick(TDeckState& s, bool live);
  void cue(TDeckState& s, bool live);
  void cuePlay(TDeckState& s, bool live);
  void backToTop(TDeckState& s, bool live);
  // Audio thread, while a paused deck is scratched.
  void followCueWhileScratching(TDeckState& s, double at);

  bool canLoop(TDeckState const& s) const;
  // The renderer may change or leave a loop now: whole beats of passes for short loops.
  bool onLoopBoundary(TDeckState const& s, int size64ths) const;
  // A new active loop (and the same as pending), counted from its first pass.
  void startLoop(TDeckState& s, int start, int end);
  bool isActiveLoopOfSize(TDeckState& s, bool live, int divisions);
  int takeBeatFrames(TDeckState& s, bool live);  // lrintf(beat length), kept in the loops
  int loopInEnd(TDeckState& s, bool live);
  int loopFixed(TDeckState& s, bool live, int divisions, bool snap);
  int instantLoop(TDeckState& s, bool live, int divisions);
  int resizeLoop(TDeckState& s, bool live, int deltaFrames);
  int moveLoop(TDeckState& s, int deltaFrames);
  int reLoop(TDeckState& s, bool live);
  void exitLoop(TDeckState& s, bool live, int now);
  // Leaves any loop at once (a close, a seek): ExitLoop(1).
  void exitLoopAtOnce(TDeckState& s, bool live) { exitLoop(s, live, 1); }
  void leaveLoopAtOnce(TDeckState& s);
  void saveOrRecallLoop(TDeckState& s, bool live, int i);
  void resetCuesLoopsAndScratchForOpen(TDeckState& s);
  // The renderer's side of loops (audio thread): at the start of every callback, paused or
  // not, the posted jumps and the loop changes a paused deck takes at once; per output frame
  // the loop-in timeout and, unless scratching, a pending loop change, a deferred exit and the
  // wrap; true while an active loop governs the position (the track ends do not apply then).
  void applyLoopAndJumpRequests(TDeckState& s, double& pos);
  bool runLoopAtFrame(TDeckState& s, double& pos);
  void takePendingLoop(TDeckState& s, TDeckLoopSpan next);
  // A small move folded into the active loop (false: nothing moves).
  bool moveWithinLoop(TDeckState& s, float delta);
  void jumpOneBeat(TDeckState& s, bool live, bool forward);

  int scratchTarget(TDeckState const& s, int64_t frame) const;
  void scratchMouseBegin(TDeckState& s, int x, int relative);
  void scratchMouseMove(TDeckState& s, int x);
  void scratchMouseEnd(TDeckState& s);
  void jogHold(TDeckState& s, int touched);
  void jogBegin(TDeckState& s);
  void jogMove(TDeckState& s, int value, int previous, int encoding, int touched, int hidSpeed);
  void jogSearchMove(TDeckState& s, bool live, int value, int range);
  void scratchTick(TDeckState& s, int limit);
  void endJogScratch(TDeckState& s);

  // =========================================================================================
  // Lifecycle, details and status
  // =========================================================================================
  int const deckIndex_;
  std::atomic<bool> closing_{false};
  std::atomic<bool> loadRequested_{false};  // the load request, handed to the streaming thread
  std::mutex openRequestLock_;              // GUI threads against each other in OpenFileName
  std::atomic<bool> closed_{false};
  std::atomic<bool> isStreamTrack_{false};
  std::atomic<int> visibleLength_{0};  // GetLength: the length once the last load request ended

  std::mutex detailsLock_;
  TQVDatabaseTrack currentDetails_;  // under detailsLock_
  std::atomic<bool> currentValid_{false};
  QVString loadError_;  // under detailsLock_; an undecodable file or a streaming-service loader sets it

  std::atomic<int> statusCode_{0};
  std::atomic<int> loopStateChanged_{0};
  std::atomic<float> streamProgress_{0.0f};
  std::function<void(int code)> onStatus_;

  // Reports come from the audio thread too: they are pushed with try_push, and one lost to a
  // full queue costs less than an allocation there. Streaming-service tracks only.
  QVLockFreeQueue<TQueueItemPlayEvent> playEvents_;

  TTrackMarker markers_[kMaxMarkers];  // the GUI tick's
};
