#include "common/QVHighPrecisionTimeCounter.h"

#include <cmath>

#include "platform/system/PlatformClock.h"

QVHighPrecisionTimeCounter::QVHighPrecisionTimeCounter()
    : msPerTick(tickNumerator * 0.000001 / tickDenominator) {}

int64_t QVHighPrecisionTimeCounter::takeNewMeasurement() {
  auto now = static_cast<int64_t>(std::llround(static_cast<double>(platform::monotonicNanoseconds()) * msPerTick));
  ++measurements;
  if (measurements == 1) {
    first = previous = latest = now;
  } else {
    previous = latest;
    latest = now;
  }
  return now;
}
