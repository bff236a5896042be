// A first-order low shelf: the timecode tracker runs two per channel to take rumble and hum
// out of the carrier measurement. Per sample, in place, no allocation.
#pragma once

#include <cmath>

class CBJShelfEQ {
 public:
  // The all-pass tap weight for cut-off fc at the given rate.
  static double tapWeight(double fc, double rate) {
    double t = std::tan(3.14159265358979323846 * fc / rate);
    return (t - 1.0) / (t + 1.0);
  }

  void setTap(double tap) { tap_ = tap; }
  double tap() const { return tap_; }
  void setGain(double gain) { gain_ = gain; }
  void clear() { state_ = 0.0; }

  void process(float* samples, long n) {
    for (long i = 0; i < n; ++i) {
      double x = samples[i];
      double s1 = x - state_ * tap_;
      double a = tap_ * s1 + state_;
      state_ = s1 + 1e-16;
      samples[i] = static_cast<float>(((x - a) + (x + a) * gain_) * 0.5);
    }
  }

 private:
  double tap_ = -0.9858529567718506;
  double gain_ = 1.0;
  double state_ = 0.0;
};
