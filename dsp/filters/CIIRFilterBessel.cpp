#include "dsp/filters/CIIRFilterBessel.h"

#include <cstring>

namespace {

// One band: input gain g, then sections y = w + c y[n-1] - c' y[n-2], each followed by the
// zero factor (1 + s z^-1 + z^-2) with s = +2 or -2.
struct BandDesign {
  double gain;
  int sections;
  double c[4];
  double cc[4];
  double s[4];
};

constexpr BandDesign kBands[3] = {
    {1.61606803597387e-6, 2, {1.902381209719362, 1.871143706630871}, {0.90813023596589, 0.8756413532699335},
     {2.0, 2.0}},
    {0.06624911184645224,
     4,
     {0.009262113814037748, 1.961681660190477, 0.1456873794746027, 1.932673631143553},
     {0.2432914511959453, 0.9626416678272747, 0.02829410901906353, 0.9339131720449145},
     {-2.0, -2.0, 2.0, 2.0}},
    {0.293256802062472, 2, {1.014854146667207, 0.776218060344873}, {0.4007327809326599, 0.1662120709779701},
     {-2.0, -2.0}},
};

// Keeps silence in the feedback paths away from denormal numbers.
constexpr double kAntiDenormal = 1e-30;

}  // namespace

CIIRFilterBessel::CIIRFilterBessel(int band) : band_(band < kLow ? kLow : (band > kHigh ? kHigh : band)) {}

void CIIRFilterBessel::resetState() { std::memset(state_, 0, sizeof state_); }

namespace {

// Both channels advance together, sample by sample: two independent recursions keep the
// processor busy, and each channel still sees exactly its own sequence of operations.
template <int Sections>
void runBand(BandDesign const& d, double (&state)[2][8], float const* source, float* destination, int frames) {
  double st[2][2 * Sections];
  for (int ch = 0; ch < 2; ++ch)
    for (int k = 0; k < 2 * Sections; ++k) st[ch][k] = state[ch][k];
  for (int i = 0; i < frames; ++i) {
    for (int ch = 0; ch < 2; ++ch) {
      double w = d.gain * source[2 * i + ch];
      for (int k = 0; k < Sections; ++k) {
        double* yk = st[ch] + 2 * k;
        double const y = w + d.c[k] * yk[0] - d.cc[k] * yk[1] + kAntiDenormal;
        w = y + d.s[k] * yk[0] + yk[1];
        yk[1] = yk[0];
        yk[0] = y;
      }
      destination[2 * i + ch] = static_cast<float>(w);
    }
  }
  for (int ch = 0; ch < 2; ++ch)
    for (int k = 0; k < 2 * Sections; ++k) state[ch][k] = st[ch][k];
}

}  // namespace

void CIIRFilterBessel::process(float const* source, float* destination, int count) {
  BandDesign const& d = kBands[band_];
  int const frames = count / 2;
  if (d.sections == 4)
    runBand<4>(d, state_, source, destination, frames);
  else
    runBand<2>(d, state_, source, destination, frames);
}
