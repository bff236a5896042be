// First-order DC blocker of the reverb engine: y = x - x[n-1] + c y[n-1].
#pragma once

#include <cmath>

#include "dsp/nreverb/nrev/QV_utils.h"

class QV_dccut {
 public:
  // The coefficient for a cut-on frequency at a sample rate (both in Hz).
  void setCutOnFreq(float hz, float rate) {
    double const w = 2.0 * M_PI * hz / rate;
    double const s3 = std::sqrt(3.0);
    coefficient_ = static_cast<float>((s3 - 2.0 * std::sin(w)) / (s3 * std::cos(w) + std::sin(w)));
  }
  void setCoefficient(float c) { coefficient_ = c; }
  float getCoefficient() const { return coefficient_; }
  void mute() { lastInput_ = lastOutput_ = 0.0f; }

  float process(float x) {
    float const y = x - lastInput_ + coefficient_ * QV_utils::undenormal(lastOutput_);
    lastInput_ = x;
    lastOutput_ = y;
    return y;
  }
  float operator()(float x) { return process(x); }

 private:
  float coefficient_ = 0.9999f;
  float lastInput_ = 0.0f, lastOutput_ = 0.0f;
};
