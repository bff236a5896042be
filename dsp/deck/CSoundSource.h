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
// - GUI threads call the operations and read the status code, positions and flags. The
//   record of the opened track (currentSong_Details) is read and written under detailsLock,
//   which the audio thread never takes.
//
// Hand-overs: a load request is the record and `request`, published by `loadRequested`
// (release) and taken by the streaming thread (acquire). A forced tempo and an announced seek
// are posted as pending values for the streaming thread, so that the analyser and the codec
// are only ever driven by one thread.
//
// The concerns live in their own files: state and play state (CSoundSource.cpp), loading and
// stored details (_Loading), the block cache and the streaming step (_Streaming), the
// analysis and automatic cues (_Analysis), the audio-thread renderer (_Render).
//
// Units: frames of the 44100 Hz track; pitch in hundredths of a percent; tempo in BPM.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "codecs/QVCodecBase.h"
#include "codecs/QVCodecMakers.h"
#include "common/QVCriticalSection.h"
#include "common/QVLockFreeQueue.h"
#include "common/QVString.h"
#include "database/TQVDatabaseTrack.h"
#include "dsp/mixer/QVAudioSignalSource.h"

class QVAudioDetection;
class QVMasterCodec;
class QVThread;

class CSoundSource : public QVAudioSignalSource {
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
  float GetCurrentBPM() override;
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

  // Hooks; nothing installs them in this system.
  std::function<void(int state, CSoundSource*)> onPlayStatus;
  std::function<void(int opened, CSoundSource*)> onOpenClose;

  // Read and reset by the application's tick. Raised with release: whoever reads a code sees
  // what the deck did before raising it (the open, the analysis results).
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
  std::atomic<int> displayLength{0};
  std::atomic<int> capacityFrames{0};
  QVCriticalSection displayLock;

  std::atomic<bool> closed{false};
  std::atomic<int> closing{0};
  std::atomic<bool> loadRequested{false};
  std::atomic<int> seekRequested{0};
  std::atomic<double> seekTarget{0.0};
  std::atomic<double> pendingPosition{-1.0};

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
  // Leaves any loop at once (a close, a jump). Loops themselves are another concern's.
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
  std::mutex cacheLock;  // pins against eviction; never the audio thread
  std::atomic<TAudioBlock*> blocks[kMaxBlocks + 1] = {};
  std::atomic<uint8_t> blockAnalysed[kMaxBlocks] = {};

  QVLockFreeQueue<TQueueItemPlayEvent> playEvents;
};
