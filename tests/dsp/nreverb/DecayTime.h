// Reverberation time of an impulse response at 44100 Hz by Schroeder backward integration:
// the decay from -5 dB to -25 dB of the energy curve, extrapolated to 60 dB.
#pragma once

#include <cmath>
#include <vector>

inline double t60Seconds(std::vector<float> const& h) {
  std::vector<double> edc(h.size() + 1, 0.0);
  for (size_t i = h.size(); i-- > 0;) edc[i] = edc[i + 1] + double(h[i]) * h[i];
  auto timeAt = [&](double dB) {
    for (size_t i = 0; i < h.size(); ++i)
      if (10.0 * std::log10(edc[i] / edc[0] + 1e-300) <= dB) return double(i) / 44100.0;
    return double(h.size()) / 44100.0;
  };
  return (timeAt(-25.0) - timeAt(-5.0)) * 3.0;
}
