/*
 * Opens, closes, seeks and polls a preview track. streamLock_ serialises the calls that touch the
 * codec, path, duration and clock, while positions and play state are atomics that can be read
 * without it. Opening first closes the current track, resets ring and positions, and sets opened_
 * near the end; a seek just leaves a target and wakes the worker. In timer-only mode there is no
 * worker, and timerPosition derives the position from a clock.
 */
#include "dsp/players/QVPreviewPlayer.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "codecs/QVMasterCodec.h"
#include "common/QVLogging.h"
#include "common/QVRingBuffer.h"
#include "common/QVThread.h"

namespace {

constexpr QVThreadPriority kStreamingPriority = 1;

}  // namespace

QVPreviewPlayer::QVPreviewPlayer(int index, int autoPlay, int timerOnly)
    : QVPreviewPlayer(index, autoPlay, timerOnly, defaultCodecMakers()) {}

QVPreviewPlayer::QVPreviewPlayer(int index, int autoPlay, int timerOnly, QVCodecMakers const& makers,
                                 int streamIntervalMs)
    : playerIndex_(index),
      autoPlay_(autoPlay),
      timerOnly_(timerOnly),
      codec_(std::make_unique<QVMasterCodec>(kCodecPlayerIdBase + index, makers)),
      readBuffer_(new float[size_t(kMaxReadFrames) * 2]()),
      ring_(std::make_unique<QVRingBuffer>(kRingBytes, false)) {
  if (timerOnly_ == 0) {
    streamingThread_ = std::make_unique<QVThread>(&QVPreviewPlayer::AsyncStreamingFunction, this, kStreamingPriority,
                                                  streamIntervalMs, "streamingPreview");
  }
}

QVPreviewPlayer::~QVPreviewPlayer() {
  streamingThread_.reset();
  Close();
}

int QVPreviewPlayer::OpenFileName(QVString path) {
  {
    std::lock_guard<std::mutex> lock(streamLock_);
    if (opened_.load() != 0) {
      // Compared before closing, because closeLocked empties path_.
      bool const same = path == path_;
      closeLocked();
      // Opening the track that is pre-listening is how the user stops it.
      if (same) return 1;
    }

    QVCodecBase::OpenStruct request;
    request.path = path;
    request.format = TDSPAudioFormat{kSampleRate, 2, 32, 32, 0, 0};
    if (!codec_->openFileOrStream(&request, kMaxReadFrames)) {
      std::string const name = path.toStdString();
      QVLOG("QVPreviewPlayer::OpenFileName -- file not opened '%s', selfId=%d, tag=%d", name.c_str(), playerIndex_,
            tag_);
      return 0;
    }
    int const frames = request.format.frames;
    // opened_ is still 0 here, so closeLocked would return at once; the codec has to be closed
    // directly.
    if (frames <= 0) {
      codec_->close();
      pendingEvents_.store(0);
      QVLOG("QVPreviewPlayer::OpenFileName -- file size 0");
      return 0;
    }

    length_.store(frames);
    duration_ = double(frames) / double(kSampleRate);
    // Closed, the audio thread keeps out of the ring; the streaming step waits on this lock.
    waitForConsumer();
    ring_->clear();
    // A seek left over from the previous track must not move the new one.
    flushPending_.store(false);
    readPosition_.store(0);
    playPosition_.store(0);
    path_ = path;
    pendingEvents_.store(0);
    // Set after length, positions and ring, so whoever reads 1 finds the new track's state.
    opened_.store(1);
    setPlayingLocked(autoPlay_);
  }
  // Woken after the lock is released, so the worker need not wait for it; null in timer-only mode.
  if (streamingThread_) streamingThread_->wakeUpNow();
  return 1;
}

void QVPreviewPlayer::Close() {
  std::lock_guard<std::mutex> lock(streamLock_);
  closeLocked();
}

void QVPreviewPlayer::closeLocked() {
  if (opened_.load() == 0) return;
  pendingEvents_.store(0);
  // Cleared before the wait: otherwise the audio thread could enter the ring again just after
  // being seen outside.
  opened_.store(0);
  playing_.store(0);
  waitForConsumer();
  codec_->close();
  length_.store(0);
  path_ = QVString();
}

void QVPreviewPlayer::SetPlaying(int on) {
  std::lock_guard<std::mutex> lock(streamLock_);
  setPlayingLocked(on);
}

void QVPreviewPlayer::setPlayingLocked(int on) {
  if (on != 0 && timerOnly_ != 0) {
    clock_.measurements = 0;
    clock_.takeNewMeasurement();
  }
  playing_.store(on);
}

int QVPreviewPlayer::GetPlaying() { return opened_.load() != 0 ? playing_.load() : 0; }

int QVPreviewPlayer::GetLength() { return opened_.load() != 0 ? length_.load() : 0; }

double QVPreviewPlayer::GetDuration() {
  // duration_ is a plain double, so unlike GetLength this needs the lock.
  std::lock_guard<std::mutex> lock(streamLock_);
  return opened_.load() != 0 ? duration_ : 0.0;
}

QVString QVPreviewPlayer::GetPath() {
  std::lock_guard<std::mutex> lock(streamLock_);
  return path_;
}

void QVPreviewPlayer::SetPosition(int frame) {
  {
    std::lock_guard<std::mutex> lock(streamLock_);
    if (opened_.load() == 0 || timerOnly_ != 0) return;
    // The target is stored before the flag, so a reader that sees the flag finds this target or a
    // newer one.
    flushTarget_.store(std::clamp(frame, 0, length_.load()));
    flushPending_.store(true);
  }
  streamingThread_->wakeUpNow();
}

int QVPreviewPlayer::GetCurrentPos() {
  if (timerOnly_ != 0) {
    bool ended = false;
    int const position = timerPosition(&ended);
    // timerPosition has released the lock, so the callback may call into the player.
    if (ended && onEvent_) onEvent_(kEventEnded, tag_, playerIndex_);
    return position;
  }
  if (pendingEvents_.load(std::memory_order_relaxed) > 0) {
    // The exchange takes all bits at once, so two polling threads cannot both deliver the same
    // event; the one that comes second gets 0.
    int const events = pendingEvents_.exchange(0);
    if (events > 0 && onEvent_) onEvent_(events, tag_, playerIndex_);
  }
  return GetCurrentPosNoCallbacks();
}

int QVPreviewPlayer::GetCurrentPosNoCallbacks() {
  if (timerOnly_ != 0) return timerPosition(nullptr);
  if (opened_.load() == 0) return 0;
  // A seek the streaming step has not carried out yet is already where the user put it.
  if (flushPending_.load()) return flushTarget_.load();
  return playPosition_.load();
}

int QVPreviewPlayer::timerPosition(bool* endedNow) {
  std::lock_guard<std::mutex> lock(streamLock_);
  if (opened_.load() == 0) return 0;
  int const length = length_.load();
  if (playing_.load() == 0) return playPosition_.load();
  clock_.takeNewMeasurement();
  double const ms = double(clock_.latest - clock_.first);
  // 1500 ms x 44.1 gives frame 66150. The cap is applied while still a double, so a long run
  // cannot overflow the int.
  int position = int(std::min(ms * (kSampleRate / 1000.0), double(length)));
  playPosition_.store(position);
  if (position >= length) {
    // Stopping here makes later calls return early with the final position, so the end is reported
    // once.
    playing_.store(0);
    if (endedNow != nullptr) *endedNow = true;
  }
  return position;
}

void QVPreviewPlayer::SetMixInPoint(double seconds) {
  mixInPoint_.store(seconds);
  // Rounds to the nearest frame while the seconds stay as given: 0.5 s gives 22050.
  mixInFrames_.store(int(std::lrint(seconds * kSampleRate)));
}

void QVPreviewPlayer::SetMixOutPoint(double seconds) {
  mixOutPoint_.store(seconds);
  mixOutFrames_.store(int(std::lrint(seconds * kSampleRate)));
}

void QVPreviewPlayer::SetMixInPointFrames(int frames) {
  mixInFrames_.store(frames);
  // Here the frames are exact and the seconds derived: 66150 frames give 1.5 s.
  mixInPoint_.store(double(frames) / kSampleRate);
}

void QVPreviewPlayer::SetMixOutPointFrames(int frames) {
  mixOutFrames_.store(frames);
  mixOutPoint_.store(double(frames) / kSampleRate);
}

void QVPreviewPlayer::waitForConsumer() const {
  // Sequentially consistent with the audio thread's mark and its checks: either it sees the
  // player closed or flushing, or this loop sees it inside and waits for one block copy.
  while (consumerInside_.load()) std::this_thread::yield();
}
