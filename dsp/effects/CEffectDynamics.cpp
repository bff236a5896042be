#include "dsp/effects/CEffectDynamics.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "dsp/FastLog.h"

namespace {

// A gain of exactly 0 would make the next ramp factor target / 0 = inf, and 0 x inf = NaN
// from then on; the ramp restarts from this instead.
constexpr double kGainFloor = 1e-30;

float dbToFactor(float dB) { return static_cast<float>(std::pow(10.0, dB / 20.0)); }

// One row per preset; NaN leaves a setting as it was.
struct Preset {
  int automatic, lookAhead;
  float inputGainDb, inputFactor, makeUp, threshold, ratio, levelTargetDb, holdOff, attackMs, releaseMs;
};
constexpr float kKeep = std::numeric_limits<float>::quiet_NaN();
constexpr Preset kPresets[] = {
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
  Preset const& p = kPresets[preset];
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
}

void CEffectDynamics::process(float (*samples)[2], int frames, float) {
  if (!isRunning()) return;
  if (takeStateResetRequest()) resetState();

  float const inputFactor = inputFactor_.load(std::memory_order_relaxed);
  float const threshold = threshold_.load(std::memory_order_relaxed);
  float const ratio = ratio_.load(std::memory_order_relaxed);
  float const levelTargetDb = levelTargetDb_.load(std::memory_order_relaxed);
  bool const automatic = automatic_.load(std::memory_order_relaxed) != 0;
  bool const lookAhead = lookAhead_.load(std::memory_order_relaxed) != 0;
  float const attackMs = attackMs_.load(std::memory_order_relaxed);
  // A ramp takes at least one frame.
  double const attackFrames = std::max(attackMs * 44.1, 1.0);
  double const releaseFrames = std::max(releaseMs_.load(std::memory_order_relaxed) * 44.1, 1.0);
  bool const zeroCrossingAttack = attackMs < 5.0f;
  double const levelTarget = std::pow(10.0, levelTargetDb / 20.0);
  double const outputFactor = automatic ? 1.0 : makeUp_.load(std::memory_order_relaxed);

  for (int i = 0; i < frames; ++i) {
    float const left = samples[i][0] * inputFactor;
    float const right = samples[i][1] * inputFactor;
    samples[i][0] = left;
    samples[i][1] = right;

    if (lookAhead) {
      // Frames ahead are still unscaled; the block's last frame reads itself, already scaled.
      int const j = std::min(i + kLookAheadFrames, frames - 1);
      level_ = std::fabs(samples[j][0] + samples[j][1]) * inputFactor * 0.5f;
    } else {
      level_ = 0.5f * level_ + 0.25f * std::fabs(left + right);
    }
    levelDb_ = level_ > 0.0f ? fastLinearToDb(level_) : -318.7f;

    // Silence is above no threshold, however low one is set: its target would be x / 0.
    bool const audible = level_ > 0.0f;
    if (automatic) {
      if (audible && levelDb_ > threshold) {
        holdCounter_ = 0;
        gainTarget_ = levelTarget / level_;
      } else if (holdCounter_ >= kHoldFrames) {
        gainTarget_ = 1.0;
        holdCounter_ = 0;
      } else {
        ++holdCounter_;
      }
      if (audible && levelDb_ > levelTargetDb) gainTarget_ = levelTarget / level_;
    } else if (audible && levelDb_ > threshold) {
      float const c = (levelDb_ - threshold) / ratio + threshold;
      gainTarget_ = c <= -318.8f ? 0.0 : std::pow(10.0, c / 20.0) / level_;
    } else {
      gainTarget_ = 1.0;
    }

    if (gainTarget_ != lastGainTarget_) {
      lastGainTarget_ = gainTarget_;
      currentGain_ = std::max(currentGain_, kGainFloor);
      double const steps = gainTarget_ > currentGain_ ? releaseFrames : attackFrames;
      multiplier_ = std::pow(gainTarget_ / currentGain_, 1.0 / steps);
    }

    if (currentGain_ != gainTarget_) {
      currentGain_ *= multiplier_;
      if (multiplier_ > 1.0) {
        currentGain_ = std::min(currentGain_, gainTarget_);
      } else {
        bool const crossing = left == 0.0f || (left < 0.0f && previousLeft_ > 0.0f) ||
                              (left > 0.0f && previousLeft_ < 0.0f);
        if (zeroCrossingAttack && crossing) currentGain_ = gainTarget_;
        currentGain_ = std::max(currentGain_, gainTarget_);
      }
    }
    previousLeft_ = left;

    double const gain = currentGain_ * outputFactor;
    samples[i][0] = static_cast<float>(left * gain);
    samples[i][1] = static_cast<float>(right * gain);
  }
}
