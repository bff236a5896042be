/*
 * Checks the three- and five-value running medians, and the spread of the former, against
 * hand-worked sequences that start from zero-filled windows.
 */
#include "dsp/timecode/CRunningMedian.h"

#include <gtest/gtest.h>

TEST(CRunningMedianTest, MediansAndSpreadsOfTheLastValues) {
  CThreePointMedian<long> three;
  CFivePointMedian<double> five;
  const long inputs[] = {4, -2, 9, 9, 1, 7, -120};
  const long medians3[] = {0, 0, 4, 9, 9, 7, 1};
  // Largest minus smallest in the window: for 1, 7, -120 that is 127.
  const long spreads3[] = {4, 6, 11, 11, 8, 8, 127};
  const double medians5[] = {0, 0, 0, 4, 4, 7, 7};
  for (int i = 0; i < 7; ++i) {
    long spread = -1;
    EXPECT_EQ(three.filter(inputs[i], &spread), medians3[i]) << i;
    EXPECT_EQ(spread, spreads3[i]) << i;
    EXPECT_EQ(five.filter(double(inputs[i])), medians5[i]) << i;
  }
  three.clear();
  EXPECT_EQ(three.filled(), 0);
  EXPECT_EQ(three.filter(5), 0) << "a cleared window holds zeros";
}
