// The fractional part of a spectral peak from the complex values of the peak bin and its two
// neighbours (ratios of neighbouring bins of a rectangular-window spectrum).
#pragma once

#include <algorithm>
#include <complex>

class CBinTerp {
 public:
  // Offset from bin k, in -0.5 .. 0.5, of the tone whose spectrum is below, at, above.
  static double Algorithm4(std::complex<double> below, std::complex<double> at, std::complex<double> above) {
    double d1, d2, h;
    ratios(below, at, above, d1, d2, h);
    double h2 = h * h;
    double delta = ((d2 * d2 - d1 * d1) * (3.0 * h2 + 2.0) / (6.0 * h2 + 3.0 * h2 * h2 + 1.0) + d1 + d2) / 2.0;
    return std::clamp(delta, -0.5, 0.5);
  }

 private:
  static void ratios(std::complex<double> below, std::complex<double> at, std::complex<double> above, double& d1,
                     double& d2, double& h) {
    double a1 = (below / at).real();
    double a2 = (above / at).real();
    d1 = a1 / (1.0 - a1);
    d2 = -a2 / (1.0 - a2);
    h = (d1 > 0.0 && d2 > 0.0) ? d2 : d1;
  }
};
