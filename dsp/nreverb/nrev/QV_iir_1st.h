// First-order IIR section, used as the anti-imaging / anti-aliasing low-pass of the
// oversampling converter.
#pragma once

#include <cmath>

#include "dsp/nreverb/nrev/QV_utils.h"

class QV_iir_1st {
 public:
  // Low-pass at fc for the rate fs (any unit: only the ratio counts).
  void setLPF_BW(float fc, float fs) {
    double const c = std::tan(M_PI * fc / fs);
    b0_ = b1_ = static_cast<float>(c / (c + 1.0));
    a1_ = static_cast<float>((1.0 - c) / (c + 1.0));
  }
  void mute() { x1_ = y1_ = 0.0f; }
  float process(float x) {
    float const y = b0_ * x + b1_ * x1_ + a1_ * QV_utils::undenormal(y1_);
    x1_ = x;
    y1_ = y;
    return y;
  }
  float b0() const { return b0_; }
  float b1() const { return b1_; }
  float a1() const { return a1_; }

 private:
  float b0_ = 1.0f, b1_ = 0.0f, a1_ = 0.0f;
  float x1_ = 0.0f, y1_ = 0.0f;
};
