/*
 * Splits the signal into three bands and sums them again, each with a gain that glides
 * geometrically to its target. setparam leaves the target in requestedTarget_; process picks it
 * up, derives a multiplier and moves current_ one step per sample value. The sum itself uses
 * applied_, which is current_ less the 1 that setparam added.
 */
#include "dsp/effects/CEffectEqualizerIIR.h"

#include <algorithm>
#include <cmath>

#include "common/QVUtilities.h"

namespace {

struct IdleDesign {
  float freq, Q;
  int type;
};
constexpr IdleDesign kIdle[3] = {
    {260.0f, 0.95f, Biquad::kLowShelf}, {1612.45f, 0.6f, Biquad::kPeaking}, {6000.0f, 0.95f, Biquad::kHighShelf}};

}  // namespace

CEffectEqualizerIIR::CEffectEqualizerIIR(void* owner, QVAudioSignalSource* source) : CEffect(owner, source) {
  for (int b = 0; b < kBands; ++b) {
    bandDb_[b].store(0.0f, std::memory_order_relaxed);
    bandBuffer_[b].reset(new float[2 * kMaxEffectFrames]());
    requestedTarget_[b].store(1.0, std::memory_order_relaxed);
    multiplier_[b] = target_[b] = current_[b] = 1.0;
    applied_[b] = 1.0f;
  }
  // Has to follow the loop, as it replaces the 1.0 stored there: 0 dB is a target of 2.0. With
  // current_ starting at 1.0, the bands first fade in from a gain of 0.
  for (int p = 1; p <= kBands; ++p) setparam(p, 0);
}

void CEffectEqualizerIIR::setparam(int parameter, int value) {
  if (parameter < 1 || parameter > kBands) return;
  int const b = parameter - 1;
  // -34 is still an ordinary gain; -35 becomes -100 dB, a ramp target of 1.00001.
  float const dB = value < -34 ? -100.0f : static_cast<float>(value);
  bandDb_[b].store(dB, std::memory_order_relaxed);
  for (Biquad& q : idle_[b]) q.calcCoeffs(kIdle[b].freq, dB, kIdle[b].Q, kIdle[b].type);
  requestedTarget_[b].store(std::pow(10.0, dB / 20.0) + 1.0, std::memory_order_relaxed);
}

int CEffectEqualizerIIR::getparam(int parameter) { return parameter == 0 ? 1000 : 0; }

void CEffectEqualizerIIR::start() {
  clear();
  CEffect::start();
}

void CEffectEqualizerIIR::clear() {
  for (auto& pair : idle_)
    for (Biquad& q : pair) q.resetState();
}

void CEffectEqualizerIIR::process(float (*samples)[2], int frames, float) {
  if (!isRunning()) return;
  for (int b = 0; b < kBands; ++b) {
    double const requested = requestedTarget_[b].load(std::memory_order_relaxed);
    if (requested != target_[b]) {
      target_[b] = requested;
      // The ramp starts from wherever current_ stands, so a change in the middle of a glide
      // carries on without a step.
      multiplier_[b] = calculate_mul_coefficient(current_[b], requested, kRampSteps);
      // Too close to glide (the factor rounds to 1): arrive at once rather than never.
      if (multiplier_[b] == 1.0) {
        current_[b] = requested;
        applied_[b] = static_cast<float>(requested - 1.0);
      }
    }
  }
  for (int done = 0; done < frames;) {
    int const n = std::min(frames - done, kMaxEffectFrames);
    float* block = &samples[done][0];
    float const* all = bandBuffer_[0].get();
    float const* mid = bandBuffer_[1].get();
    float const* high = bandBuffer_[2].get();
    split_.process(block, bandBuffer_[0].get(), bandBuffer_[1].get(), bandBuffer_[2].get(), n);
    // low + mid + high is the all-pass sum: the low band's gain goes on that sum, and mid and
    // high carry their difference from it.
    if (current_[0] == target_[0] && current_[1] == target_[1] && current_[2] == target_[2]) {
      // No band is gliding: the same sum, without the per-value ramp checks.
      float const g0 = applied_[0], w1 = applied_[1] - applied_[0], w2 = applied_[2] - applied_[0];
      // With the low band at 0 and the other two at 1, g0 is 0 and both weights are 1, which
      // leaves mid + high.
      for (int j = 0; j < 2 * n; ++j) block[j] = g0 * all[j] + w1 * mid[j] + w2 * high[j];
      done += n;
      continue;
    }
    for (int j = 0; j < 2 * n; ++j) {
      for (int b = 0; b < kBands; ++b) {
        if (current_[b] != target_[b]) {
          double c = current_[b] * multiplier_[b];
          // The clamp puts current_ exactly on target_, whether rising or falling. The equality
          // tests rely on that to end the glide and to return to the shorter loop above.
          c = multiplier_[b] > 1.0 ? std::min(c, target_[b]) : std::max(c, target_[b]);
          current_[b] = c;
          applied_[b] = static_cast<float>(c - 1.0);
        }
      }
      block[j] = applied_[0] * all[j] + (applied_[1] - applied_[0]) * mid[j] + (applied_[2] - applied_[0]) * high[j];
    }
    done += n;
  }
}
