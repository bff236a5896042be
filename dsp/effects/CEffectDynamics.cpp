#include "dsp/effects/CEffectDynamics.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <limits>

#include "dsp/base/FastLog.h"

namespace {

// A gain of exactly 0 would make the next ramp factor target / 0 = inf, and 0 x inf = NaN
// from then on; the ramp restarts from this instead.
constexpr double kGainFloor = 1e-30;

float dbToFactor(float dB) { return static_cast<float>(std::pow(10.0, dB / 20.0)); }

// One row per preset; NaN leaves a setting as it was.
struct DynamicsPreset {
  int automatic, lookAhead;
  float inputGainDb, inputFactor, makeUp, threshold, ratio, levelTargetDb, holdOff, attackMs, releaseMs;
};
constexpr float kKeep = std::numeric_limits<float>::quiet_NaN();
constexpr DynamicsPreset kDynamicsPresets[] = {
    {1, 0, 6.0f, 1.9952623f, kKeep, -42.0f, kKeep, -12.0f, 15.0f, 5000.0f, 35000.0f},  // automatic level
    {0, 0, 0.0f, 1.0f, 2.5118864f, -9.0f, 9.0f, kKeep, kKeep, 1.0f, 300.0f},            // compressor
    {0, 1, 0.0f, 1.0f, 1.0f, -1.5f, 500.0f, kKeep, kKeep, 0.3f, 100.0f},                // limiter
};

}  // namespace

CEffectDynamics::CEffectDynamics(void* owner, QVAudioSignalSource* source) : CEffect(owner, source) {
  applyPreset(0);
  resetState();
}

void CEffectDynamics::applyPreset(int preset) {
  if (preset < 0 || preset > 2) return;
  DynamicsPreset const& p = kDynamicsPresets[preset];
  auto set = [](std::atomic<float>& field, float value) {
    if (!std::isnan(value)) field.store(value, std::memory_order_relaxed);
  };
  automatic_.store(p.automatic, std::memory_order_relaxed);
  lookAhead_.store(p.lookAhead, std::memory_order_relaxed);
  set(inputGainDb_, p.inputGainDb);
  set(inputFactor_, p.inputFactor);
  set(makeUp_, p.makeUp);
  set(threshold_, p.threshold);
  set(ratio_, p.ratio);
  set(levelTargetDb_, p.levelTargetDb);
  set(holdOff_, p.holdOff);
  set(attackMs_, p.attackMs);
  set(releaseMs_, p.releaseMs);
}

// The gain that brings a 0 dB peak back to 0 dB after compression.
void CEffectDynamics::updateMakeUp() {
  if (automatic_.load(std::memory_order_relaxed)) return;
  float const threshold = threshold_.load(std::memory_order_relaxed);
  float const x = threshold - threshold / ratio_.load(std::memory_order_relaxed);
  makeUp_.store(1.0f / dbToFactor(x), std::memory_order_relaxed);
}

void CEffectDynamics::setparam(int parameter, int value) {
  float const v = static_cast<float>(value);
  switch (parameter) {
    case 0: applyPreset(value); break;
    case 1: attackMs_.store(v, std::memory_order_relaxed); break;
    case 2: releaseMs_.store(v, std::memory_order_relaxed); break;
    case 3:
      inputGainDb_.store(v, std::memory_order_relaxed);
      inputFactor_.store(value < -318 ? 0.0f : dbToFactor(v), std::memory_order_relaxed);
      break;
    case 4:
      threshold_.store(v, std::memory_order_relaxed);
      updateMakeUp();
      break;
    case 5:
      // Below 1:1 the gain computer would expand without bound (and 0 divides by zero).
      ratio_.store(std::max(v, 1.0f), std::memory_order_relaxed);
      updateMakeUp();
      break;
    case 6: levelTargetDb_.store(v, std::memory_order_relaxed); break;
    case 7: holdOff_.store(v, std::memory_order_relaxed); break;
    default: break;
  }
}

void CEffectDynamics::start() {
  clear();
  CEffect::start();
}

void CEffectDynamics::clear() { requestStateReset(); }

void CEffectDynamics::resetState() {
  gainTarget_ = lastGainTarget_ = currentGain_ = multiplier_ = 1.0;
  level_ = 0.0f;
  previousLeft_ = 0.0f;
  holdCounter_ = 0;
  std::memset(delay_, 0, sizeof delay_);
  delayPos_ = 0;
}

// The level the gain follows, from the louder channel of the frame the detector sees.
void CEffectDynamics::detectLevel(float loudest, bool lookAhead) {
  if (lookAhead) {
    level_ = loudest;
  } else {
    level_ = 0.5f * level_ + 0.5f * loudest;
    // A NaN or infinite sample passes, but must not stay in the smoothed level for good.
    if (!std::isfinite(level_)) level_ = 0.0f;
  }
  levelDb_ = level_ > 0.0f ? fastLinearToDb(level_) : -318.7f;
}

void CEffectDynamics::followTarget(BlockSettings const& s) {
  // Silence is above no threshold, however low one is set: its target would be x / 0.
  bool const audible = level_ > 0.0f;
  if (s.automatic) {
    if (audible && levelDb_ > s.threshold) {
      holdCounter_ = 0;
      gainTarget_ = s.levelTarget / level_;
    } else if (holdCounter_ >= kHoldFrames) {
      gainTarget_ = 1.0;
      holdCounter_ = 0;
    } else {
      ++holdCounter_;
    }
    if (audible && levelDb_ > s.levelTargetDb) gainTarget_ = s.levelTarget / level_;
  } else if (audible && levelDb_ > s.threshold) {
    float const c = (levelDb_ - s.threshold) / s.ratio + s.threshold;
    gainTarget_ = c <= -318.8f ? 0.0 : std::pow(10.0, c / 20.0) / level_;
  } else {
    gainTarget_ = 1.0;
  }
}

// One frame of the gain's glide towards its target; `left` is the left sample it scales.
void CEffectDynamics::moveGain(float left, BlockSettings const& s) {
  if (gainTarget_ != lastGainTarget_) {
    lastGainTarget_ = gainTarget_;
    currentGain_ = std::max(currentGain_, kGainFloor);
    double const steps = gainTarget_ > currentGain_ ? s.releaseFrames : s.attackFrames;
    multiplier_ = std::pow(gainTarget_ / currentGain_, 1.0 / steps);
  }
  if (currentGain_ != gainTarget_) {
    currentGain_ *= multiplier_;
    if (multiplier_ > 1.0) {
      currentGain_ = std::min(currentGain_, gainTarget_);
    } else {
      bool const crossing =
          left == 0.0f || (left < 0.0f && previousLeft_ > 0.0f) || (left > 0.0f && previousLeft_ < 0.0f);
      if (s.zeroCrossingAttack && crossing) currentGain_ = gainTarget_;
      currentGain_ = std::max(currentGain_, gainTarget_);
    }
  }
  previousLeft_ = left;
}

CEffectDynamics::BlockSettings CEffectDynamics::readSettings() const {
  BlockSettings s{};
  s.threshold = threshold_.load(std::memory_order_relaxed);
  s.ratio = ratio_.load(std::memory_order_relaxed);
  s.levelTargetDb = levelTargetDb_.load(std::memory_order_relaxed);
  s.levelTarget = std::pow(10.0, s.levelTargetDb / 20.0);
  float const attackMs = attackMs_.load(std::memory_order_relaxed);
  // A ramp takes at least one frame.
  s.attackFrames = std::max(attackMs * 44.1, 1.0);
  s.releaseFrames = std::max(releaseMs_.load(std::memory_order_relaxed) * 44.1, 1.0);
  s.zeroCrossingAttack = attackMs < 5.0f;
  s.automatic = automatic_.load(std::memory_order_relaxed) != 0;
  s.lookAhead = lookAhead_.load(std::memory_order_relaxed) != 0;
  return s;
}

void CEffectDynamics::process(float (*samples)[2], int frames, float) {
  if (!isRunning()) return;
  BlockSettings const s = readSettings();
  float const inputFactor = inputFactor_.load(std::memory_order_relaxed);
  float const outputFactor = s.automatic ? 1.0f : makeUp_.load(std::memory_order_relaxed);
  if (takeStateResetRequest()) {
    resetState();
    inputRamp_.jumpTo(inputFactor);
    outputRamp_.jumpTo(outputFactor);
  }
  inputRamp_.glideTo(inputFactor, frames);
  outputRamp_.glideTo(outputFactor, frames);

  for (int i = 0; i < frames; ++i) {
    float const in = inputRamp_.at(i);
    float left = samples[i][0] * in;
    float right = samples[i][1] * in;
    detectLevel(std::fmax(std::fabs(left), std::fabs(right)), s.lookAhead);
    if (s.lookAhead) {
      // The detector has just seen this frame; the gain goes on the one it saw 12 frames ago.
      float* slot = delay_[delayPos_];
      std::swap(left, slot[0]);
      std::swap(right, slot[1]);
      delayPos_ = delayPos_ + 1 == kLookAheadFrames ? 0 : delayPos_ + 1;
    }
    followTarget(s);
    moveGain(left, s);

    double const gain = currentGain_ * outputRamp_.at(i);
    samples[i][0] = static_cast<float>(left * gain);
    samples[i][1] = static_cast<float>(right * gain);
  }
}
