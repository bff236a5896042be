/*
 * Runs each listed timecode condition through a decoder of its own for six rendered seconds,
 * prints the measured row, and then asserts on silence and on clean signals near normal speed.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/TimecodeConditions.h"

using namespace timecodeconditions;

// Prints, for every condition, what the decoder reports; asserts on the clean ones from 0.92
// to 1.08 in both directions.
TEST(MPVT2ConditionsTest, TableOfConditions) {
  printHeader();
  for (const timecodeconditions::Condition& c : allConditions()) {
    MPVT2State* handle = generationFourHandle();
    Result r = measure(handle, render(c, 6.0));
    mpvt2::destruct(handle);
    printRow(c, r);
    if (c.silence) {
      EXPECT_LT(r.meanLevel, 0.025) << c.name;
      EXPECT_EQ(r.positionsPerSecond, 0.0) << c.name;
      continue;
    }
    if (!c.clean() || std::fabs(c.speed) < 0.9 || std::fabs(c.speed) > 1.1) continue;
    SCOPED_TRACE(c.name);
    EXPECT_LT(std::fabs(r.meanSpeedError), 0.005);
    EXPECT_EQ(r.correctDirection, 1.0);
    EXPECT_GT(r.positionsPerSecond, 0.6 * kFramesPerSecond * std::fabs(c.speed));
    // The rate is signed, so reverse play at speed -1 must count down by kFramesPerSecond; the
    // absolute speed above only measures how often positions arrive.
    EXPECT_NEAR(r.positionRate, kFramesPerSecond * c.speed, 0.01 * kFramesPerSecond);
    EXPECT_EQ(r.positionsWrong, 0);
  }
}
