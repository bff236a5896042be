// Measuring a filter the way a listener hears it: the magnitude of its impulse response's
// spectrum at chosen frequencies, and the frequency where it crosses a level.
#pragma once

#include <cmath>
#include <complex>
#include <functional>
#include <vector>

constexpr double kTestRate = 44100.0;

inline double magnitudeDb(std::vector<float> const& impulseResponse, double hz) {
  std::complex<double> sum = 0;
  double const w = 2.0 * M_PI * hz / kTestRate;
  for (size_t n = 0; n < impulseResponse.size(); ++n)
    sum += static_cast<double>(impulseResponse[n]) * std::polar(1.0, -w * static_cast<double>(n));
  return 20.0 * std::log10(std::abs(sum));
}

// The frequency between lo and hi where response(hz) crosses levelDb; the response must be
// on opposite sides of the level at the two ends.
inline double crossingHz(std::function<double(double)> const& response, double levelDb, double lo, double hi) {
  bool const loAbove = response(lo) > levelDb;
  for (int i = 0; i < 40; ++i) {
    double const mid = 0.5 * (lo + hi);
    ((response(mid) > levelDb) == loAbove ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}
