// A millisecond clock over the monotonic clock that keeps its first, previous and latest
// readings: frame times, double clicks, tap tempo and smoothed play positions read the gaps
// between them. Owned by one thread at a time; no lock.
#pragma once

#include <cstdint>

class QVHighPrecisionTimeCounter {
 public:
  QVHighPrecisionTimeCounter();

  // Reads the clock, shifts latest to previous (all three on the first call) and returns it.
  int64_t takeNewMeasurement();

  // Test seam: every counter reads `source` (nanoseconds) instead of the monotonic clock;
  // null restores the clock. Set it before the counters under test are read.
  using TimeSource = int64_t (*)();
  static void setTimeSource(TimeSource source);

  int measurements = 0;
  int64_t first = 0;
  int64_t previous = 0;
  int64_t latest = 0;
  uint32_t tickNumerator = 1;
  uint32_t tickDenominator = 1;
  double msPerTick = 0.000001;
};
