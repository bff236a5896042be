#include "dsp/filters/CIIRFilterLRBank.h"

#include "platform/dsp/vector_clones.h"

#include <cmath>
#include <cstring>

#include "dsp/filters/Biquad.h"
#include "dsp/filters/CIIRFilterLR.h"

namespace {

// The two pole pairs of a 4th-order Butterworth filter (as in CIIRFilterLR).
constexpr double kButterworthQ[2] = {0.54119610014619698, 1.3065629648763766};
constexpr double kAntiDenormal = 1e-30;

typedef double V4 __attribute__((vector_size(32)));

// The sections of a crossover half (`times` Butterworth pairs) at hz into lanes [lane, lane+1].
template <typename Lanes>
void design(Lanes* sections, int lane, double hz, int type, int times) {
  int k = 0;
  for (int t = 0; t < times; ++t)
    for (double q : kButterworthQ) {
      Biquad::Design d{};
      Biquad::design(hz, 0.0, q, type, d);
      for (int l = lane; l < lane + 2; ++l) {
        sections[k].b0[l] = d.b0 / d.a0;
        sections[k].b1[l] = d.b1 / d.a0;
        sections[k].b2[l] = d.b2 / d.a0;
        sections[k].a1[l] = d.a1 / d.a0;
        sections[k].a2[l] = d.a2 / d.a0;
      }
      ++k;
    }
}

[[gnu::always_inline]] inline V4 load(double const* p) {
  V4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

[[gnu::always_inline]] inline void store(double* p, V4 v) { std::memcpy(p, &v, sizeof v); }

struct Coefficients {
  V4 b0, b1, b2, a1, a2;
};

// Four sections in series, transposed direct form II, states kept in registers across the
// block. The chains of the four lanes and of successive frames overlap in the pipeline.
struct Chain {
  Coefficients c[CIIRFilterLRBank::kSectionsPerStage];
  V4 z0[CIIRFilterLRBank::kSectionsPerStage], z1[CIIRFilterLRBank::kSectionsPerStage];

  [[gnu::always_inline]] inline V4 run(V4 x) {
#pragma GCC unroll 4
    for (int k = 0; k < CIIRFilterLRBank::kSectionsPerStage; ++k) {
      V4 const y = c[k].b0 * x + z0[k];
      // Grouped so that only one multiply-add waits for y.
      z0[k] = (c[k].b1 * x + z1[k]) - c[k].a1 * y;
      z1[k] = c[k].b2 * x - c[k].a2 * y;
      x = y;
    }
    return x;
  }
};

// Built once more for processors with AVX2 and FMA (platform/dsp/vector_clones.h): the bank is
// the equaliser's and the timecode decoder's main cost.
VM_VECTOR_CLONES void runBank(Chain* stages, float const* source, float* allPass, float* mid, float* high, int frames) {
  Chain first = stages[0], second = stages[1];
  for (int i = 0; i < frames; ++i) {
    double const l = source[2 * i] + kAntiDenormal, r = source[2 * i + 1] + kAntiDenormal;
    V4 const a = first.run(V4{l, r, l, r});
    V4 const b = second.run(V4{a[2], a[3], a[2], a[3]});
    allPass[2 * i] = static_cast<float>(a[0]);
    allPass[2 * i + 1] = static_cast<float>(a[1]);
    mid[2 * i] = static_cast<float>(b[0]);
    mid[2 * i + 1] = static_cast<float>(b[1]);
    high[2 * i] = static_cast<float>(b[2]);
    high[2 * i + 1] = static_cast<float>(b[3]);
  }
  stages[0] = first;
  stages[1] = second;
}

}  // namespace

CIIRFilterLRBank::CIIRFilterLRBank() {
  double const lowMid = CIIRFilterLR::kLowMidHz, midHigh = CIIRFilterLR::kMidHighHz;
  design(stage_[0], 0, lowMid, Biquad::kAllPass, 1);
  design(stage_[0] + 2, 0, midHigh, Biquad::kAllPass, 1);
  design(stage_[0], 2, lowMid, Biquad::kHighPass, 2);
  design(stage_[1], 0, midHigh, Biquad::kLowPass, 2);
  design(stage_[1], 2, midHigh, Biquad::kHighPass, 2);
}

void CIIRFilterLRBank::resetState() { std::memset(state_, 0, sizeof state_); }

void CIIRFilterLRBank::process(float const* source, float* allPass, float* mid, float* high, int frames) {
  Chain chains[2];
  for (int s = 0; s < 2; ++s)
    for (int k = 0; k < kSectionsPerStage; ++k) {
      Lanes const& d = stage_[s][k];
      chains[s].c[k] = {load(d.b0), load(d.b1), load(d.b2), load(d.a1), load(d.a2)};
      chains[s].z0[k] = load(state_[s][k][0]);
      chains[s].z1[k] = load(state_[s][k][1]);
    }
  runBank(chains, source, allPass, mid, high, frames);
  bool spoiled = false;
  for (int s = 0; s < 2; ++s)
    for (int k = 0; k < kSectionsPerStage; ++k) {
      store(state_[s][k][0], chains[s].z0[k]);
      store(state_[s][k][1], chains[s].z1[k]);
      for (int l = 0; l < 4; ++l) spoiled = spoiled || !std::isfinite(state_[s][k][0][l] + state_[s][k][1][l]);
    }
  if (spoiled) resetState();
}
