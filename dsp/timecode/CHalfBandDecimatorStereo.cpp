/*
 * Halves the sample rate once per stage, each stage working in place on the shorter output of the
 * one before. Samples are taken in pairs: the older goes through one all-pass branch, the newer
 * through the other, and their mean is the output. Filter memory and an unpaired sample stay in
 * the stage between calls.
 */
#include "dsp/timecode/CHalfBandDecimatorStereo.h"

#include <cmath>
#include <limits>

namespace {

constexpr double kNewerBranch[2] = {0.216940906255, 0.918076321803};
constexpr double kOlderBranch[2] = {0.620488245554, 0.992832812075};

template <typename Branch>
double runBranch(Branch& b, const double* coefficients, double x) {
  for (int s = 0; s < 2; ++s) {
    // The tiny constant keeps the feedback from decaying into denormal numbers, which are slow to
    // compute with.
    double y = (x - b.y[s]) * coefficients[s] + b.x[s] + 1e-16;
    b.x[s] = x;
    b.y[s] = y;
    x = y;
  }
  return x;
}

float flushDenormal(double v) {
  return std::fabs(v) < std::numeric_limits<float>::min() ? 0.0f : static_cast<float>(v);
}

}  // namespace

void CHalfBandDecimatorStereo::clear() { state_ = {}; }

long CHalfBandDecimatorStereo::process(float* left, float* right, long n) {
  for (int s = 0; s < stages_; ++s) n = processStage(state_[s], left, right, n);
  return n;
}

long CHalfBandDecimatorStereo::processStage(Stage& stage, float* left, float* right, long n) {
  float* channels[2] = {left, right};
  long out = 0;
  for (long i = 0; i < n; ++i) {
    // An odd block leaves its last sample here for the next call: 5 samples give 2 outputs, and 3
    // more then give another 2.
    if (!stage.hasPending) {
      stage.pending[0] = left[i];
      stage.pending[1] = right[i];
      stage.hasPending = true;
      continue;
    }
    for (int c = 0; c < 2; ++c) {
      double newer = runBranch(stage.even[c], kNewerBranch, channels[c][i]);
      double older = runBranch(stage.odd[c], kOlderBranch, stage.pending[c]);
      // Writing in place is sound because out never passes i, and this channel's sample i has
      // already been read.
      channels[c][out] = flushDenormal(0.5 * (newer + older));
    }
    ++out;
    stage.hasPending = false;
  }
  return out;
}
