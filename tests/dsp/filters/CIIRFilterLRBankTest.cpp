#include "dsp/filters/CIIRFilterLRBank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "dsp/filters/CIIRFilterLR.h"

namespace {

std::vector<float> stereoNoise(int frames) {
  std::vector<float> s(2 * static_cast<size_t>(frames));
  unsigned seed = 11;
  for (size_t j = 0; j < s.size(); ++j) {
    seed = seed * 1664525u + 1013904223u;
    // Different material on each channel, so that a lane mix-up shows.
    s[j] = (j % 2 ? 0.25f : 0.8f) * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
  }
  return s;
}

// The bank, run in blocks of every size in the table, gives the bands of CIIRFilterLR: its
// all-pass output is their sum, mid and high are those bands.
TEST(CIIRFilterLRBankTest, MatchesTheSeparateBandFiltersInAnyBlockSize) {
  int const frames = 6000;
  std::vector<float> const in = stereoNoise(frames);
  std::vector<float> band[3];
  for (int b = 0; b < 3; ++b) {
    band[b].resize(in.size());
    CIIRFilterLR(b).process(in.data(), band[b].data(), static_cast<int>(in.size()));
  }
  for (int block : {1, 64, 333, 512, 4410}) {
    SCOPED_TRACE(block);
    CIIRFilterLRBank bank;
    std::vector<float> all(in.size()), mid(in.size()), high(in.size());
    for (int done = 0; done < frames; done += block) {
      int const n = std::min(block, frames - done);
      bank.process(in.data() + 2 * done, all.data() + 2 * done, mid.data() + 2 * done, high.data() + 2 * done, n);
    }
    for (size_t j = 0; j < in.size(); ++j) {
      ASSERT_NEAR(all[j], band[0][j] + band[1][j] + band[2][j], 1e-6f) << j;
      ASSERT_NEAR(mid[j], band[1][j], 1e-6f) << j;
      ASSERT_NEAR(high[j], band[2][j], 1e-6f) << j;
    }
  }
}

TEST(CIIRFilterLRBankTest, ANonFiniteBurstIsForgotten) {
  CIIRFilterLRBank bank;
  std::vector<float> burst(2 * 64, std::numeric_limits<float>::quiet_NaN()), a(burst.size()), m(a), h(a);
  bank.process(burst.data(), a.data(), m.data(), h.data(), 64);
  // From silence again: the same output as a fresh bank.
  std::vector<float> const in = stereoNoise(256);
  std::vector<float> out[3], fresh[3];
  for (auto* set : {out, fresh})
    for (int k = 0; k < 3; ++k) set[k].resize(in.size());
  bank.process(in.data(), out[0].data(), out[1].data(), out[2].data(), 256);
  CIIRFilterLRBank().process(in.data(), fresh[0].data(), fresh[1].data(), fresh[2].data(), 256);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(out[k], fresh[k]) << k;
}

}  // namespace
