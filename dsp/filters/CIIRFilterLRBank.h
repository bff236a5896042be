// The equaliser's three-way Linkwitz-Riley split run as one filter bank, for the cost of two
// crossover chains instead of three. The bands of CIIRFilterLR add up to the two all-passes of
// the crossovers in series, so the bank hands out that sum instead of the low band: a mix of
// g0 x low + g1 x mid + g2 x high is g0 x allPass + (g1 - g0) x mid + (g2 - g0) x high. The
// mid and high bands share the first crossover's high-pass, and the all-pass chain runs beside
// that high-pass in the same vector lanes (left, right, left, right).
//
// The same sections and precision (double) as CIIRFilterLR, so every band matches it to float
// rounding. The thread that runs it owns it; it never allocates.
#pragma once

class CIIRFilterLRBank {
 public:
  CIIRFilterLRBank();

  // `frames` interleaved stereo frames of source into the three outputs (interleaved too, 2 x
  // frames values each). A state that a NaN or infinite input has spoiled starts again from
  // silence at the next call.
  void process(float const* source, float* allPass, float* mid, float* high, int frames);
  void resetState();

  static constexpr int kSectionsPerStage = 4;

 private:
  // One biquad section over four lanes; a0 = 1.
  struct Lanes {
    double b0[4], b1[4], b2[4], a1[4], a2[4];
  };
  // Stage 1: lanes 0-1 the all-pass chain, 2-3 the first crossover's high-pass.
  // Stage 2 on that high-pass: lanes 0-1 the second crossover's low-pass (mid), 2-3 its
  // high-pass (high).
  Lanes stage_[2][kSectionsPerStage] = {};
  double state_[2][kSectionsPerStage][2][4] = {};  // the two delays of each section, per lane
};
