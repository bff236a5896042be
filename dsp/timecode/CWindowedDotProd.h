// One channel's single-bin detector: the complex dot product of the last 128 samples (in time
// order) with a Hann-weighted modulator pair, its power reported every `step` new samples.
#pragma once

#include <array>

class CWindowedDotProd {
 public:
  static constexpr int kLength = 128;

  void setModulators(const float* cosMod, const float* sinMod) {
    for (int i = 0; i < kLength; ++i) {
      cos_[i] = cosMod[i];
      sin_[i] = sinMod[i];
    }
  }
  // Adds one sample; true when a power is due (every `step` samples), in `power`.
  bool add(float x, int step, double& power) {
    ring_[write_] = x;
    write_ = (write_ + 1) & (kLength - 1);
    if (++sinceOutput_ < step) return false;
    sinceOutput_ = 0;
    double re = 0.0, im = 0.0;
    for (int i = 0; i < kLength; ++i) {
      float v = ring_[(write_ + i) & (kLength - 1)];
      re += v * cos_[i];
      im += v * sin_[i];
    }
    power = re * re + im * im;
    return true;
  }
  void clear() {
    ring_.fill(0.0f);
    write_ = 0;
    sinceOutput_ = 0;
  }

 private:
  std::array<float, kLength> ring_{}, cos_{}, sin_{};
  int write_ = 0;
  int sinceOutput_ = 0;
};
