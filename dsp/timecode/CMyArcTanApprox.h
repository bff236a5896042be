// A rational arctangent accurate to about 1e-6, used by the timecode tracker for its level
// curve. The constants are compile-time values, so every instance shares them without set-up.
#pragma once

#include <cmath>

class CMyArcTanApprox {
 public:
  double approx_arctan(double x) const {
    double a = std::fabs(x);
    bool inverted = a > 1.0;
    double b = inverted ? 1.0 / a : a;
    bool shifted = b > kTanPi12;
    if (shifted) b = (b - kTanPi6) / (kTanPi6 * b + 1.0);
    double b2 = b * b;
    double r = b * (kA + kB * b2) / (1.0 + kC * b2);
    if (shifted) r += kPi / 6.0;
    if (inverted) r = kPi / 2.0 - r;
    return x < 0.0 ? -r : r;
  }

 private:
  static constexpr double kPi = 3.14159265358979323846;
  static constexpr double kTanPi12 = 0.2679491924311224;
  static constexpr double kTanPi6 = 0.57735026918962573;
  static constexpr double kA = 0.999999020228907;
  static constexpr double kB = 0.257977658811405;
  static constexpr double kC = 0.59120450521312;
};
