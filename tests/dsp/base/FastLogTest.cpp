#include "dsp/base/FastLog.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(FastLogTest, PinnedValues) {
  struct Case {
    float x;
    float log2;
  };
  // Exact at powers of two; between them the quadratic's own values, not log2f's.
  for (Case c : {Case{1.0f, 0.0f}, Case{2.0f, 1.0f}, Case{0.5f, -1.0f}, Case{1024.0f, 10.0f},
                 Case{1.5f, 0.5833333f}, Case{3.0f, 1.5833333f}, Case{1.25f, 0.3125f}}) {
    EXPECT_NEAR(log2a(c.x), c.log2, 1e-5f) << c.x;
  }
  EXPECT_NEAR(log2a(1.25f), (-1.0f / 3.0f * 1.25f + 2.0f) * 1.25f - 2.0f / 3.0f - 1.0f, 1e-6f);
}

// Loop lengths round log2a(n) - 0.5 half to even, so the last bit matters: 5/3 - 2/3 is one
// step below 1 in single precision, and adding the exponent last rounds it away from 4 on.
TEST(FastLogTest, PowersOfTwoRoundExactlyFromFourOn) {
  EXPECT_EQ(log2a(1.0f), -0x1p-24f);
  EXPECT_EQ(log2a(2.0f), 1.0f - 0x1p-24f);
  for (int k = 2; k < 30; ++k) EXPECT_EQ(log2a(float(1 << k)), float(k)) << k;
}

TEST(FastLogTest, StaysCloseToTheTrueLogarithm) {
  for (float x = 1e-6f; x < 1e6f; x *= 1.37f) EXPECT_NEAR(log2a(x), std::log2(x), 0.01f) << x;
}

TEST(FastLogTest, DecibelsUseTheEngineConstant) {
  EXPECT_NEAR(fastLinearToDb(1.0f), 0.0f, 1e-6f);
  EXPECT_FLOAT_EQ(fastLinearToDb(2.0f), 20.0f / 3.3125f);
  EXPECT_NEAR(fastLinearToDb(1e-25f) * 0.5f, -250.7f, 0.05f);
}

}  // namespace
