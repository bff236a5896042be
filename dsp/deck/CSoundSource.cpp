// The deck's state and lifecycle: construction, destruction and the play state.
#include "dsp/deck/CSoundSource.h"

#include <cmath>

#include "codecs/QVMasterCodec.h"
#include "common/QVAudioRetireList.h"
#include "common/QVThread.h"
#include "dsp/analysis/QVAudioDetection.h"

CSoundSource::CSoundSource(int deckIndex, QVString appDataFolder)
    : CSoundSource(deckIndex, std::move(appDataFolder), defaultCodecMakers()) {}

CSoundSource::CSoundSource(int deckIndex, QVString appDataFolder, QVCodecMakers const& makers)
    : deckIndex(deckIndex), appDataFolder(std::move(appDataFolder)) {
  createDetector();
  codec = std::make_unique<QVMasterCodec>(deckIndex, makers);
  startStretchPath();
  // Last: the thread may run at once and reads everything above.
  streamingThread = std::make_unique<QVThread>(&CSoundSource::diskThreadProc, this, 0, kStreamingIntervalMs,
                                               "SC-streaming");
}

CSoundSource::~CSoundSource() {
  closing.store(1, std::memory_order_release);
  stopStretchPath();
  streamingThread.reset();  // joins: no step runs after this
  analysisThread.reset();
  // The streaming thread has ended: this thread does its last close.
  diskStepThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
  CloseSource();
  codec.reset();
  detector.reset();
  TQueueItemPlayEvent discarded;
  while (playEvents.try_dequeue(discarded)) {
  }
  QVAudioRetireList::instance().collect();
}

void CSoundSource::createDetector() {
  detector.reset(QVAudioDetection::create(smoothEnvelope, oldBpmDetection.load(std::memory_order_relaxed)));
  if (detector) detector->setMarkValues(55, 65);
}

bool CSoundSource::diskThreadProc(void* self) {
  static_cast<CSoundSource*>(self)->UnSyncThreadProc_DISK();
  return true;
}

bool CSoundSource::bpmThreadProc(void* self) {
  static_cast<CSoundSource*>(self)->UnSyncThreadProc_BPM();
  return false;
}

bool CSoundSource::loadOrSeekPending() const {
  return loadRequested.load(std::memory_order_acquire) || seekRequested.load(std::memory_order_relaxed) != 0;
}

bool CSoundSource::isMovable() const {
  return !loadOrSeekPending() && closing.load(std::memory_order_relaxed) == 0 &&
         ready.load(std::memory_order_relaxed) != 0;
}

TQVDatabaseTrack CSoundSource::GetCurrentDetails() {
  std::lock_guard<std::mutex> guard(detailsLock);
  return currentSong_Details;
}

void CSoundSource::PlayPause(int mode) {
  int was = playing.load(std::memory_order_relaxed);
  // Play pressed during a held CUE preview: the deck plays on and the release leaves it be.
  if (was != 0 && cuePreviewHeld.exchange(0, std::memory_order_relaxed) != 0) return;
  int now = mode < 0 ? (was != 0 ? 0 : 1) : (mode != 0 ? 1 : 0);
  playing.store(now, std::memory_order_relaxed);
  if (now != 0) {
    cueMayBeSet.store(0, std::memory_order_relaxed);
  } else {
    jogScratchMode.store(0, std::memory_order_relaxed);
    if (cueMode.load(std::memory_order_relaxed) == 1) setCuePos(int(std::floor(position.load(std::memory_order_relaxed))), -1);
  }
  if (now != was) PlayStatusChanged(now);
}

void CSoundSource::PlayStatusChanged(int nowPlaying) {
  int state = 0;
  if (nowPlaying != 0) {
    state = playedSinceLoad.exchange(1, std::memory_order_relaxed) == 0 ? 2 : 1;
  }
  if (isStreamTrack.load(std::memory_order_relaxed)) {
    double frames = position.load(std::memory_order_relaxed);
    playEvents.try_push({state == 0 ? 1 : 0, int(std::lrint(frames)), -1});
  }
  if (onPlayStatus) onPlayStatus(state, this);
}

void CSoundSource::raiseStatus(int code) {
  statusCode.store(code, std::memory_order_release);
  if (onStatus) onStatus(code, this);
}

void CSoundSource::raiseProgress() {
  int expected = kStatusNone;
  if (statusCode.compare_exchange_strong(expected, kStatusLoading, std::memory_order_acq_rel) && onStatus)
    onStatus(kStatusLoading, this);
}

void CSoundSource::exitLoopAtOnce() { ExitLoop(1); }

void CSoundSource::resetTransportForOpen() {
  if (playing.load(std::memory_order_relaxed) != 0) {
    PlayStatusChanged(0);
    playing.store(0, std::memory_order_relaxed);
  }
  position.store(0.0, std::memory_order_relaxed);
  scratching.store(0, std::memory_order_relaxed);
  exitLoopAtOnce();
  jogSearchSum.store(0, std::memory_order_relaxed);
  jogScratchMode.store(0, std::memory_order_relaxed);
  cueHoldCounter.store(-1, std::memory_order_relaxed);
  direction.store(1, std::memory_order_relaxed);
  pitch.store(0, std::memory_order_relaxed);
  SetPitchKey(0);
  targetSpeed.store(1.0, std::memory_order_relaxed);
  desiredSpeed.store(1.0, std::memory_order_relaxed);
  speed.store(1.0, std::memory_order_relaxed);
  resetCuesLoopsAndScratchForOpen();
}
