// The two ends of the pre-listen ring: the streaming step that decodes into it on
// "streamingPreview", and the audio thread's read.
#include <algorithm>

#include "codecs/QVMasterCodec.h"
#include "common/QVRingBuffer.h"
#include "common/QVThread.h"
#include "dsp/players/QVPreviewPlayer.h"

bool QVPreviewPlayer::AsyncStreamingFunction(void* player) {
  static_cast<QVPreviewPlayer*>(player)->streamingStep();
  return true;
}

void QVPreviewPlayer::streamingStep() {
  std::lock_guard<std::mutex> lock(streamLock_);
  if (opened_.load() == 0 || timerOnly_ != 0) return;
  if (flushPending_.load()) takeFlushRequest();
  if (ring_->getUsed() >= kRefillBelowBytes) return;
  int const length = length_.load();
  int const from = readPosition_.load();
  if (from >= length) return;
  int const got = codec_->getSamples(readBuffer_.get(), kStepFrames, from);
  if (got < 1) {
    // Nothing more comes from this source: the track ends once the ring has run dry.
    readPosition_.store(length);
    return;
  }
  int const frames = std::min({got, kStepFrames, length - from});
  // Less than one second is held and a step adds at most one, so the two-second ring has room.
  ring_->putBlock(readBuffer_.get(), frames * kFrameBytes);
  // After the data: a reader that sees the end of the track finds every frame of it in the ring.
  readPosition_.store(from + frames);
}

void QVPreviewPlayer::takeFlushRequest() {
  // The audio thread keeps out of the ring while the flush is pending.
  waitForConsumer();
  ring_->clear();
  int const target = flushTarget_.load();
  readPosition_.store(target);
  playPosition_.store(target);
  flushPending_.store(false);
}

void QVPreviewPlayer::GetSamples(float* out, int frames) {
  if (out == nullptr || frames <= 0) return;
  int const bytes = frames * kFrameBytes;
  consumerInside_.store(true);
  bool const wasPlaying = renderedPlaying_;
  renderedPlaying_ = false;
  // The play state before the open state: a close clears them in the other order, so a close
  // met midway reads as closed (silent at once), never as a pause (a fade of the closed track).
  int const playing = playing_.load();
  if (opened_.load() == 0 || timerOnly_ != 0) {
    readSilence(out, frames);
    return;
  }
  if (flushPending_.load()) {
    // A seek the decoder has not carried out yet. Its own wake-up is forgotten when it comes
    // as the decoder's step ends, before the next wait begins (the wait starts afresh), so every
    // block asks again rather than leaving the seek silent for a whole period.
    streamingThread_->tryWakeUpNow();
    readSilence(out, frames);
    return;
  }
  if (playing == 0) {
    if (wasPlaying) pauseFadeLeft_ = kPauseFadeFrames;
    fadeOutPause(out, frames);
    consumerInside_.store(false);
    return;
  }
  pauseFadeLeft_ = 0;
  // Read before the ring's count, so that at the end of the data every frame is counted.
  int const decoded = readPosition_.load();
  int const used = ring_->getUsed();
  if (used >= bytes) {
    ring_->getBlock(out, bytes, 0);
    playPosition_.fetch_add(frames);
    renderedPlaying_ = true;
  } else if (decoded < length_.load()) {
    // Underrun: the position holds until the data arrive.
    std::fill_n(out, size_t(frames) * 2, 0.0f);
    streamingThread_->tryWakeUpNow();
  } else if (used > 0) {
    // The last frames of the track, shorter than a block: played, the rest is silence.
    ring_->getBlock(out, used, bytes);
    playPosition_.fetch_add(used / kFrameBytes);
  } else {
    std::fill_n(out, size_t(frames) * 2, 0.0f);
    playing_.store(0);
    pendingEvents_.fetch_or(kEventEnded);
  }
  consumerInside_.store(false);
}

void QVPreviewPlayer::readSilence(float* out, int frames) {
  pauseFadeLeft_ = 0;
  consumerInside_.store(false);
  std::fill_n(out, size_t(frames) * 2, 0.0f);
}

void QVPreviewPlayer::fadeOutPause(float* out, int frames) {
  int n = std::min(frames, pauseFadeLeft_);
  // What the ring holds of the fade; an underrun leaves the rest silent.
  if (ring_->getUsed() < n * kFrameBytes) n = 0;
  if (n > 0) {
    ring_->getBlock(out, n * kFrameBytes, 0);
    playPosition_.fetch_add(n);
    for (int i = 0; i < n; ++i) {
      float const gain = float(pauseFadeLeft_ - 1 - i) / float(kPauseFadeFrames);
      out[2 * i] *= gain;
      out[2 * i + 1] *= gain;
    }
  }
  pauseFadeLeft_ = n > 0 ? pauseFadeLeft_ - n : 0;
  std::fill(out + size_t(n) * 2, out + size_t(frames) * 2, 0.0f);
}
