#include "common/QVHighPrecisionTimeCounter.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(QVHighPrecisionTimeCounterTest, KeepsFirstPreviousAndLatest) {
  QVHighPrecisionTimeCounter t;
  EXPECT_EQ(t.measurements, 0);
  int64_t a = t.takeNewMeasurement();
  EXPECT_EQ(t.first, a);
  EXPECT_EQ(t.previous, a);
  EXPECT_EQ(t.latest, a);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  int64_t b = t.takeNewMeasurement();
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  int64_t c = t.takeNewMeasurement();
  EXPECT_EQ(t.measurements, 3);
  EXPECT_EQ(t.first, a);
  EXPECT_EQ(t.previous, b);
  EXPECT_EQ(t.latest, c);
  EXPECT_GE(c - b, 4);
  EXPECT_LT(c - a, 2000);
}

int64_t setNanoseconds = 0;

TEST(QVHighPrecisionTimeCounterTest, ReadsASetTimeSourceUntilItIsRemoved) {
  QVHighPrecisionTimeCounter t;
  QVHighPrecisionTimeCounter::setTimeSource([] { return setNanoseconds; });
  setNanoseconds = 7'400'000;
  EXPECT_EQ(t.takeNewMeasurement(), 7);
  setNanoseconds = 7'600'000'000;
  EXPECT_EQ(t.takeNewMeasurement(), 7600);
  EXPECT_EQ(t.latest - t.previous, 7593);
  QVHighPrecisionTimeCounter::setTimeSource(nullptr);
  EXPECT_NE(t.takeNewMeasurement(), 7600) << "the monotonic clock again";
}

}  // namespace
