// A sample quantiser: every sample is cut to a step of 2^(shift - 23), rounding towards minus
// infinity. The amount (parameter 0, 0 to 1000) sets the shift between 14 (steps of 1/512)
// and the largest shift of the kind; it is also the strip's on/off control.
//
// Threads: setparam comes from GUI threads; the mask it derives is a relaxed atomic that
// process reads once per block.
#pragma once

#include <atomic>
#include <cstdint>

#include "dsp/effects/CEffect.h"

class CEffectQuantiser : public CEffect {
 public:
  static constexpr float kScale = 8388608.0f;  // 2^23
  static constexpr int kSmallestShift = 14;

  int getparam(int parameter) override;
  void setparam(int parameter, int value) override;
  void process(float (*samples)[2], int frames, float bpm) override;

  int shift() const { return shift_.load(std::memory_order_relaxed); }
  // One sample through a mask; values beyond the 32-bit range of the scaled sample saturate.
  static float quantise(float x, uint32_t mask);

 protected:
  // range: shift steps over the amount's span; largestShift: the clamp.
  CEffectQuantiser(void* owner, QVAudioSignalSource* source, int range, int largestShift, int amount);

 private:
  int const range_;
  int const largestShift_;
  std::atomic<int> amount_{0};
  std::atomic<int> shift_{kSmallestShift};
  std::atomic<uint32_t> mask_{0xFFFFFFFFu << kSmallestShift};
};
