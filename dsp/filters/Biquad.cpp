/*
 * Turns a filter type, frequency, gain and Q into second-order coefficients and runs them over
 * samples in place. The static design works in double precision and touches no object, so code
 * with its own state can use it too; calcCoeffs rounds its result to float and keeps it for
 * process. The last two inputs and outputs stay in the object between blocks until resetState
 * clears them.
 */
#include "dsp/filters/Biquad.h"

#include <cmath>

Biquad::Biquad() { calcCoeffs(1700.0f, 6.0f, 1.0f, kBandPassPeak); }

bool Biquad::design(double freq, double dBgain, double Q, int type, Design& out) {
  if (type < kLowPass || type > kHighShelf) return false;
  // A is the square root of the linear gain, since a peak or shelf reaches A squared: 6 dB gives A
  // of about 1.41 and a gain of about 2.
  double const A = std::pow(10.0, dBgain / 40.0);
  double const w = 2.0 * M_PI * freq / 44100.0;
  double const sn = std::sin(w);
  double const cs = std::cos(w);
  double const alpha = sn / (2.0 * Q);
  double const shelf = 2.0 * std::sqrt(A) * alpha;
  double b[3], a[3];
  switch (type) {
    case kLowPass:
      b[0] = (1 - cs) / 2, b[1] = 1 - cs, b[2] = (1 - cs) / 2;
      a[0] = 1 + alpha, a[1] = -2 * cs, a[2] = 1 - alpha;
      break;
    case kHighPass:
      b[0] = (1 + cs) / 2, b[1] = -(1 + cs), b[2] = (1 + cs) / 2;
      a[0] = 1 + alpha, a[1] = -2 * cs, a[2] = 1 - alpha;
      break;
    case kBandPassSkirt:
      b[0] = sn / 2, b[1] = 0, b[2] = -sn / 2;
      a[0] = 1 + alpha, a[1] = -2 * cs, a[2] = 1 - alpha;
      break;
    case kBandPassPeak:
      b[0] = alpha, b[1] = 0, b[2] = -alpha;
      a[0] = 1 + alpha, a[1] = -2 * cs, a[2] = 1 - alpha;
      break;
    case kNotch:
      b[0] = 1, b[1] = -2 * cs, b[2] = 1;
      a[0] = 1 + alpha, a[1] = -2 * cs, a[2] = 1 - alpha;
      break;
    case kAllPass:
      b[0] = 1 - alpha, b[1] = -2 * cs, b[2] = 1 + alpha;
      a[0] = 1 + alpha, a[1] = -2 * cs, a[2] = 1 - alpha;
      break;
    case kPeaking:
      b[0] = 1 + alpha * A, b[1] = -2 * cs, b[2] = 1 - alpha * A;
      a[0] = 1 + alpha / A, a[1] = -2 * cs, a[2] = 1 - alpha / A;
      break;
    case kLowShelf:
      b[0] = A * ((A + 1) - (A - 1) * cs + shelf);
      b[1] = 2 * A * ((A - 1) - (A + 1) * cs);
      b[2] = A * ((A + 1) - (A - 1) * cs - shelf);
      a[0] = (A + 1) + (A - 1) * cs + shelf;
      a[1] = -2 * ((A - 1) + (A + 1) * cs);
      a[2] = (A + 1) + (A - 1) * cs - shelf;
      break;
    default:  // kHighShelf
      b[0] = A * ((A + 1) + (A - 1) * cs + shelf);
      b[1] = -2 * A * ((A - 1) + (A + 1) * cs);
      b[2] = A * ((A + 1) + (A - 1) * cs - shelf);
      a[0] = (A + 1) - (A - 1) * cs + shelf;
      a[1] = 2 * ((A - 1) - (A + 1) * cs);
      a[2] = (A + 1) - (A - 1) * cs - shelf;
      break;
  }
  out = {b[0], b[1], b[2], a[0], a[1], a[2]};
  return true;
}

void Biquad::calcCoeffs(float freq, float dBgain, float Q, int type) {
  Design d{};
  // A rejected type leaves before any member changes, so settings and coefficients still belong
  // together.
  if (!design(freq, dBgain, Q, type, d)) return;
  freq_ = freq;
  dBgain_ = dBgain;
  Q_ = Q;
  type_ = type;
  b0 = static_cast<float>(d.b0);
  b1 = static_cast<float>(d.b1);
  b2 = static_cast<float>(d.b2);
  a0 = static_cast<float>(d.a0);
  a1 = static_cast<float>(d.a1);
  a2 = static_cast<float>(d.a2);
}

void Biquad::process(float* samples, int count, int offset, int stride) {
  float x1 = x1_, x2 = x2_, y1 = y1_, y2 = y2_;
  float* p = samples + offset;
  // One history serves one channel: offset 1 and stride 2 filter the right side of interleaved
  // stereo.
  for (int n = 0; n < count; ++n, p += stride) {
    float const x = *p;
    // The coefficients are not normalised, hence the division by a0. x was read before *p is
    // overwritten, which makes filtering in place possible.
    float const y = (b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2) / a0;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    *p = y;
  }
  x1_ = x1, x2_ = x2, y1_ = y1, y2_ = y2;
}

void Biquad::resetState() { x1_ = x2_ = y1_ = y2_ = 0.0f; }
