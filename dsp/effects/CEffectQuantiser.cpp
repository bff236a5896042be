/*
 * Coarsens samples by clearing the low bits of their fixed-point form. setparam turns the amount
 * into a shift and a mask. process applies that mask to both channels and carries nothing from one
 * sample to the next.
 */
#include "dsp/effects/CEffectQuantiser.h"

#include <algorithm>
#include <cmath>

CEffectQuantiser::CEffectQuantiser(void* owner, QVAudioSignalSource* source, int range, int largestShift,
                                   int amount)
    : CEffect(owner, source), range_(range), largestShift_(largestShift) {
  setparam(0, amount);
}

int CEffectQuantiser::getparam(int parameter) { return parameter == 0 ? amount_.load(std::memory_order_relaxed) : 0; }

void CEffectQuantiser::setparam(int parameter, int value) {
  if (parameter != 0) return;
  amount_.store(value, std::memory_order_relaxed);
  long const steps = lrintf(static_cast<float>(value) / 1000.0f * static_cast<float>(range_));
  // With a range of 8, an amount of 500 gives 4 steps and shift 18, so steps of 1/32.
  // largestShift_ must not be below kSmallestShift, or the clamp is undefined.
  int const shift = static_cast<int>(std::clamp<long>(steps + kSmallestShift, kSmallestShift, largestShift_));
  shift_.store(shift, std::memory_order_relaxed);
  mask_.store(0xFFFFFFFFu << shift, std::memory_order_relaxed);
}

float CEffectQuantiser::quantise(float x, uint32_t mask) {
  // lrintf of a value beyond the int32 range is undefined on every platform's long: clamp
  // first. NaN turns into 0.
  float const scaled = std::clamp(x * kScale, -2147483648.0f, 2147483520.0f);
  int32_t const n = std::isnan(scaled) ? 0 : static_cast<int32_t>(lrintf(scaled));
  // Masking a two's complement number rounds down: at shift 14, 0.003 becomes 1/512, while -0.001
  // becomes -1/512 rather than 0.
  int32_t const cut = static_cast<int32_t>(static_cast<uint32_t>(n) & mask);
  return static_cast<float>(cut) / kScale;
}

void CEffectQuantiser::process(float (*samples)[2], int frames, float) {
  if (!isRunning()) return;
  uint32_t const mask = mask_.load(std::memory_order_relaxed);
  for (int i = 0; i < frames; ++i) {
    samples[i][0] = quantise(samples[i][0], mask);
    samples[i][1] = quantise(samples[i][1], mask);
  }
}
