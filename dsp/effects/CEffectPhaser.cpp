/*
 * Delays one channel in place through a ring buffer, read a fixed distance behind where it is
 * written. The setters leave requests that process carries out before it touches a sample. Until
 * the read position first wraps to 0, the channel passes through unchanged.
 */
#include "dsp/effects/CEffectPhaser.h"

#include <algorithm>

CEffectPhaser::CEffectPhaser(void* owner, QVAudioSignalSource* source)
    : CEffect(owner, source), buffer_(kBufferFrames, 0.0f) {
  setUp();
}

void CEffectPhaser::start() {
  clear();
  CEffect::start();
}

void CEffectPhaser::clear() { requestStateReset(); }

int CEffectPhaser::getparam(int parameter) { return parameter == 0 ? knob_.load(std::memory_order_relaxed) : 0; }

void CEffectPhaser::setparam(int parameter, int value) {
  if (parameter != 0) return;
  knob_.store(value, std::memory_order_relaxed);
  // Stored after the knob and with release, so a process call that sees the flag also sees that
  // value.
  setupPending_.store(true, std::memory_order_release);
}

void CEffectPhaser::setUp() {
  int const knob = knob_.load(std::memory_order_relaxed);
  delayMs_ = std::min(kMaxDelayMs, static_cast<int>(static_cast<float>(knob) / 1000.0f * 90.0f + 10.0f));
  channel_ = 1;
  // At knob 167 the delay is 25 ms, 1102 frames: read_ starts at 20947 and wraps to 0 on the frame
  // that writes index 1102.
  read_ = kBufferFrames - delayMs_ * kSampleRate / 1000 - 1;
  write_ = -1;
  // A knob change does not empty the buffer; this flag keeps its old contents from being heard.
  firstPass_ = true;
}

void CEffectPhaser::process(float (*samples)[2], int frames, float) {
  if (setupPending_.exchange(false, std::memory_order_acq_rel)) setUp();
  if (takeStateResetRequest()) {
    std::fill(buffer_.begin(), buffer_.end(), 0.0f);
    setUp();
  }
  if (!isRunning() || channel_ < 0 || delayMs_ <= 0) return;
  // Knob values far beyond 1000 ask for more delay than the buffer holds: left dry.
  if (read_ < 0 || read_ >= kBufferFrames) return;
  int const c = channel_;
  for (int i = 0; i < frames; ++i) {
    write_ = write_ + 1 == kBufferFrames ? 0 : write_ + 1;
    buffer_[write_] = samples[i][c];
    read_ = read_ + 1 == kBufferFrames ? 0 : read_ + 1;
    if (firstPass_ && read_ == 0) firstPass_ = false;
    if (!firstPass_) samples[i][c] = buffer_[read_];
  }
}
