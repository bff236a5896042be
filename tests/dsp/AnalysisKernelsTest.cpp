#include "dsp/AnalysisKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/support/RandomSignal.h"

namespace {

TEST(AnalysisKernelsTest, BeatSizeAndTempoAreInverse) {
  EXPECT_FLOAT_EQ(BPMToBeatSize(120.0f, 44100.0f), 22050.0f);
  EXPECT_FLOAT_EQ(BeatSizeToBPM(22050.0f, 44100.0f), 120.0f);
  EXPECT_NEAR(BeatSizeToBPM(BPMToBeatSize(127.3f, 44100.0f), 44100.0f), 127.3f, 1e-3);
}

TEST(FindMaxElementTest, LargestBelowFifty) {
  struct Case {
    std::vector<float> v;
    int start, end;
    float max;
    int index;
  };
  std::vector<Case> const cases = {
      {{10, 60, 20}, 0, 3, 20, 2},         // 60 is a sentinel, not a peak
      {{5, 7, 7, 3}, 0, 4, 7, 1},          // the first of equal maxima
      {{-1, -5, 0}, 0, 3, 0, 0},           // nothing above 0
      {{-1, -5, -2}, 1, 3, 0, 1},          // ... index is the start
      {{9, 1, 2, 8, 50}, 1, 4, 8, 3},      // only the sub-range counts, 50 is ignored
      {{1, 2}, 1, 1, 0, 1},                // empty range
  };
  for (auto const& c : cases) {
    float max = -99;
    int index = -99;
    FindMaxElement(const_cast<float*>(c.v.data()), c.start, c.end, max, index);
    EXPECT_EQ(max, c.max) << c.v.size() << " " << c.start;
    EXPECT_EQ(index, c.index) << c.v.size() << " " << c.start;
  }
}

TEST(AutoCorrelationTest, MatchesDirectSumAndDegenerateCasesGiveZero) {
  auto v = randomSignal(200, 7);
  for (int lag : {0, 1, 7, 64}) {
    double expected = 0.0;
    for (int i = 0; i < 99; ++i) expected += double(v[i]) * double(v[i + lag]);
    EXPECT_NEAR(AutoCorrelation(v.data(), 100, lag), expected, 1e-5) << lag;
  }
  EXPECT_EQ(AutoCorrelation(v.data(), 1, 3), 0.0);
  EXPECT_EQ(AutoCorrelation(v.data(), 0, 3), 0.0);
  EXPECT_EQ(AutoCorrelation(v.data(), 100, -1), 0.0);
  EXPECT_EQ(AutoCorrelation(nullptr, 100, 1), 0.0);
}

// The resonator's delay line is primed with the block's tail: run it over the block twice in a
// row, and the second pass is what the kernel computes in one.
TEST(ResonateAndGetEnergyTest, MatchesACombFilterPrimedWithTheTail) {
  int const count = 64;
  std::vector<float> src(count);
  for (int i = 0; i < count; ++i) src[i] = std::sin(0.3f * i) + 0.1f * (i % 5);
  for (int period : {1, 13, 32, 64}) {
    float const g = static_cast<float>(std::pow(0.5, 386.0 / period));
    std::vector<float> line(2 * count);
    for (int i = 0; i < 2 * count; ++i) {
      float const x = src[i % count];
      line[i] = i < count ? x : (1.0f - g) * x + g * line[i - period];
    }
    // For the first block `line` holds the raw input, which is exactly the primed delay.
    double expectedEnergy = 0.0;
    for (int i = count; i < 2 * count; ++i) expectedEnergy += double(line[i]) * double(line[i]);

    std::vector<float> dst(count, 0.0f);
    double const energy = ResonateAndGetEnergy(src.data(), dst.data(), count, period);
    for (int i = 0; i < count; ++i) ASSERT_NEAR(dst[i], line[count + i], 1e-6) << period << " " << i;
    EXPECT_NEAR(energy, expectedEnergy, 1e-4) << period;
  }
}

TEST(ResonateAndGetEnergyTest, PeriodOutsideTheBlockGivesZero) {
  std::vector<float> src(16, 1.0f), dst(16, 5.0f);
  for (int period : {0, -3, 17}) EXPECT_EQ(ResonateAndGetEnergy(src.data(), dst.data(), 16, period), 0.0) << period;
}

}  // namespace
