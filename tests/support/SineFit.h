// How a listener would judge a tone after it went through a converter: its level, and how far
// below it everything else lies (images, aliases, clicks at block joins, noise). The tone at a
// known frequency is fitted by least squares, whatever its phase or delay; what the fit leaves
// is the rest.
#pragma once

#include <cmath>
#include <cstddef>

namespace sinefit {

struct Result {
  double amplitude = 0.0;
  double restDb = 0.0;  // RMS of what the tone does not explain, relative to the tone's RMS
};

// Fits hz at rate to `frames` samples taken every `stride` floats from `samples`.
inline Result fit(float const* samples, size_t frames, size_t stride, double hz, double rate) {
  double const w = 2.0 * M_PI * hz / rate;
  // Normal equations for a x sin + b x cos + c.
  double ss = 0, sc = 0, s1 = 0, cc = 0, c1 = 0, xs = 0, xc = 0, x1 = 0;
  for (size_t i = 0; i < frames; ++i) {
    double const s = std::sin(w * double(i)), c = std::cos(w * double(i)), x = samples[i * stride];
    ss += s * s, sc += s * c, s1 += s, cc += c * c, c1 += c;
    xs += x * s, xc += x * c, x1 += x;
  }
  double const n = double(frames);
  double const m[3][3] = {{ss, sc, s1}, {sc, cc, c1}, {s1, c1, n}};
  double const v[3] = {xs, xc, x1};
  auto det3 = [](double const a[3][3]) {
    return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  };
  double const d = det3(m);
  double coef[3];
  for (int k = 0; k < 3; ++k) {
    double mk[3][3];
    for (int r = 0; r < 3; ++r)
      for (int col = 0; col < 3; ++col) mk[r][col] = col == k ? v[r] : m[r][col];
    coef[k] = det3(mk) / d;
  }
  double rest = 0.0;
  for (size_t i = 0; i < frames; ++i) {
    double const e = samples[i * stride] - (coef[0] * std::sin(w * double(i)) + coef[1] * std::cos(w * double(i)) + coef[2]);
    rest += e * e;
  }
  Result r;
  r.amplitude = std::hypot(coef[0], coef[1]);
  double const toneRms = r.amplitude / std::sqrt(2.0);
  r.restDb = 20.0 * std::log10(std::sqrt(rest / n) / toneRms + 1e-30);
  return r;
}

}  // namespace sinefit
