// Second-order IIR section (cookbook low-pass with a bandwidth in octaves), used as the
// anti-imaging / anti-aliasing low-pass of the oversampling converter.
#pragma once

#include <cmath>

#include "dsp/nreverb/nrev/QV_utils.h"

// Filters one sample per call in direct form I: the two previous inputs and outputs are its whole
// state, and setLPF touches only the coefficients, so a retune keeps the history until mute clears
// it. The initial coefficients pass the input unchanged.
class QV_biquad {
 public:
  // fc has to lie strictly between 0 and fs / 2: at 0 the division by sw becomes 0 / 0. The
  // coefficients are divided by n = 1 + alpha, which gives a gain of 1 at DC.
  void setLPF(float fc, float bandwidth, float fs) {
    double const w = 2.0 * M_PI * fc / fs;
    double const sw = std::sin(w), cw = std::cos(w);
    double const alpha = sw * std::sinh(std::log(2.0) / 2.0 * bandwidth * w / sw);
    double const n = 1.0 + alpha;
    b0_ = b2_ = static_cast<float>((1.0 - cw) / 2.0 / n);
    b1_ = static_cast<float>((1.0 - cw) / n);
    a1_ = static_cast<float>(-2.0 * cw / n);
    a2_ = static_cast<float>((1.0 - alpha) / n);
  }
  void mute() { x1_ = x2_ = y1_ = y2_ = 0.0f; }
  float process(float x) {
    float const y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * QV_utils::undenormal(y1_) -
                    a2_ * QV_utils::undenormal(y2_);
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    return y;
  }

 private:
  float b0_ = 1.0f, b1_ = 0.0f, b2_ = 0.0f, a1_ = 0.0f, a2_ = 0.0f;
  float x1_ = 0.0f, x2_ = 0.0f, y1_ = 0.0f, y2_ = 0.0f;
};
