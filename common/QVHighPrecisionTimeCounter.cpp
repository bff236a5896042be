/*
 * Turns nanosecond readings into whole milliseconds and keeps a short history of them.
 */
#include "common/QVHighPrecisionTimeCounter.h"

#include <atomic>
#include <cmath>

#include "platform/system/PlatformClock.h"

namespace {
std::atomic<QVHighPrecisionTimeCounter::TimeSource> theTimeSource{nullptr};

// The source is looked up at each reading, so a change reaches existing counters too.
int64_t readNanoseconds() {
  QVHighPrecisionTimeCounter::TimeSource const source = theTimeSource.load(std::memory_order_relaxed);
  return source != nullptr ? source() : platform::monotonicNanoseconds();
}
}  // namespace

void QVHighPrecisionTimeCounter::setTimeSource(TimeSource source) { theTimeSource.store(source); }

QVHighPrecisionTimeCounter::QVHighPrecisionTimeCounter()
    : msPerTick(tickNumerator * 0.000001 / tickDenominator) {}

int64_t QVHighPrecisionTimeCounter::takeNewMeasurement() {
  // Rounds to the nearest millisecond: 1,600,000 ns becomes 2.
  auto now = static_cast<int64_t>(std::llround(static_cast<double>(readNanoseconds()) * msPerTick));
  ++measurements;
  // One reading leaves a gap of 0 between latest and previous.
  if (measurements == 1) {
    first = previous = latest = now;
  } else {
    previous = latest;
    latest = now;
  }
  return now;
}
