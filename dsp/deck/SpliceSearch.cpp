/*
 * Turns lags into offsets into y and sums them in groups of four, one pass over the frames per
 * group.
 */
#include "dsp/deck/SpliceSearch.h"

void SpliceSearch::correlate4(int const* offsets, double* out) const {
  float const* yl[4];
  float const* yr[4];
  for (int k = 0; k < 4; ++k) {
    yl[k] = yLeft_ + offsets[k];
    yr[k] = yRight_ + offsets[k];
  }
  double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
  for (int n = 0; n < kFrames; ++n) {
    float const l = xLeft_[n], r = xRight_[n];
    // The channel products are added as floats before joining the double sum; regrouping them can
    // change the result.
    s0 += l * yl[0][n] + r * yr[0][n];
    s1 += l * yl[1][n] + r * yr[1][n];
    s2 += l * yl[2][n] + r * yr[2][n];
    s3 += l * yl[3][n] + r * yr[3][n];
  }
  out[0] = s0;
  out[1] = s1;
  out[2] = s2;
  out[3] = s3;
}

void SpliceSearch::correlate(int const* lags, int count, double* out) const {
  for (int i = 0; i < count; i += 4) {
    int offsets[4];
    // A short last group repeats the final lag: count 6 gives indexes 4, 5, 5, 5, and only two
    // sums are kept.
    for (int k = 0; k < 4; ++k) offsets[k] = lags[i + k < count ? i + k : count - 1] - lowestLag_;
    double sums[4];
    correlate4(offsets, sums);
    for (int k = 0; k < 4 && i + k < count; ++k) out[i + k] = sums[k];
  }
}
