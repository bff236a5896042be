#include "dsp/effects/CEffectAmplitudes.h"

#include <cmath>

namespace {

constexpr double kRadiansPerFrame = 2.0 * M_PI / 44100.0;
// The counter is folded into the phase long before an int could overflow (about 6 hours).
constexpr int kFoldFrames = 1 << 30;

}  // namespace

CEffectAmplitudes::CEffectAmplitudes(void* owner, QVAudioSignalSource* source) : CEffect(owner, source) {}

void CEffectAmplitudes::start() {
  clear();
  CEffect::start();
}

void CEffectAmplitudes::clear() { requestStateReset(); }

int CEffectAmplitudes::getparam(int parameter) {
  return parameter == 1 ? speed_.load(std::memory_order_relaxed) : 0;
}

void CEffectAmplitudes::setparam(int parameter, int value) {
  if (parameter == 0 && (value == 0 || value == 1)) mode_.store(value, std::memory_order_relaxed);
  else if (parameter == 1) speed_.store(value, std::memory_order_relaxed);
}

void CEffectAmplitudes::process(float (*samples)[2], int frames, float bpm) {
  if (takeStateResetRequest()) {
    counter_ = -1;
    phase_ = 0.0;
  }
  int const mode = mode_.load(std::memory_order_relaxed);
  double beats = mapParamToBeats1__16(static_cast<float>(speed_.load(std::memory_order_relaxed)) / 1000.0f);
  if (mode == 1) beats = 1.0 / beats;
  float const tempo = bpm == 0.0f ? 120.0f : bpm;

  // A change of tempo or speed keeps the progress made at the old rate, so the wave carries
  // on from where it was without a jump in gain; the same fold keeps the counter small on long
  // runs.
  if (tempo != lastTempo_ || beats != lastBeats_ || counter_ >= kFoldFrames) {
    phase_ += lastBeats_ * lastTempo_ * counter_ * kRadiansPerFrame / 60.0;
    phase_ = std::fmod(phase_, 2.0 * M_PI);
    lastTempo_ = tempo;
    lastBeats_ = beats;
    counter_ = 0;
  }

  double const perFrame = kRadiansPerFrame * tempo / 60.0 * beats;
  for (int i = 0; i < frames; ++i) {
    float const v = static_cast<float>(0.5 + 0.5 * std::cos((counter_ + i) * perFrame + phase_));
    samples[i][0] *= v;
    samples[i][1] *= mode == 1 ? 1.0f - v : v;
  }
  counter_ += frames;
}
