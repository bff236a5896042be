#include "dsp/filters/CIIRFilterLR.h"

#include <cmath>
#include <cstring>

#include "dsp/filters/Biquad.h"

namespace {

// The two pole pairs of a 4th-order Butterworth filter; each crossover half is that filter
// twice, and the two halves of one crossover add up to the all-pass with the same poles.
constexpr double kButterworthQ[2] = {0.54119610014619698, 1.3065629648763766};

// Keeps silence in the feedback paths away from denormal numbers.
constexpr double kLRAntiDenormal = 1e-30;

}  // namespace

CIIRFilterLR::CIIRFilterLR(int band) : band_(band < kLow ? kLow : (band > kHigh ? kHigh : band)) {
  auto add = [this](double hz, int type, int times) {
    for (int t = 0; t < times; ++t)
      for (double q : kButterworthQ) {
        Biquad::Design d{};
        Biquad::design(hz, 0.0, q, type, d);
        section_[sections_++] = {d.b0 / d.a0, d.b1 / d.a0, d.b2 / d.a0, d.a1 / d.a0, d.a2 / d.a0};
      }
  };
  if (band_ == kLow) {
    add(kLowMidHz, Biquad::kLowPass, 2);
    add(kMidHighHz, Biquad::kAllPass, 1);
  } else {
    add(kLowMidHz, Biquad::kHighPass, 2);
    add(kMidHighHz, band_ == kMid ? Biquad::kLowPass : Biquad::kHighPass, 2);
  }
}

void CIIRFilterLR::resetState() { std::memset(state_, 0, sizeof state_); }

void CIIRFilterLR::process(float const* source, float* destination, int count) {
  int const frames = count / 2;
  bool spoiled = false;
  for (int ch = 0; ch < 2; ++ch) {
    double* st = state_[ch];
    for (int i = 0; i < frames; ++i) {
      double x = source[2 * i + ch] + kLRAntiDenormal;
      // Transposed direct form II: two delays a section.
      for (int k = 0; k < sections_; ++k) {
        Section const& s = section_[k];
        double* z = st + 2 * k;
        double const y = s.b0 * x + z[0];
        z[0] = s.b1 * x - s.a1 * y + z[1];
        z[1] = s.b2 * x - s.a2 * y;
        x = y;
      }
      destination[2 * i + ch] = static_cast<float>(x);
    }
    for (int k = 0; k < 2 * sections_; ++k) spoiled = spoiled || !std::isfinite(st[k]);
  }
  if (spoiled) resetState();
}
