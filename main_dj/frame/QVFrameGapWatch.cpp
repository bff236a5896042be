/*
 * Measures the time between successive calls of passed() and logs the longest about once a second,
 * or does nothing when the watch is off.
 */
#include "main_dj/frame/QVFrameGapWatch.h"

#include <algorithm>
#include <cstdlib>

#include "common/QVLogging.h"
#include "platform/system/PlatformClock.h"

namespace {
constexpr int64_t kLineEveryNs = 1000000000;
}  // namespace

QVFrameGapWatch::QVFrameGapWatch() : on_(std::getenv("VELMORANT_FRAME_GAPS") != nullptr) {}

void QVFrameGapWatch::passed() {
  if (!on_) return;
  int64_t const now = platform::monotonicNanoseconds();
  // The first pass has no predecessor and records no gap; passes at 0, 16 and 50 ms give 34 ms.
  if (lastPassNs_ >= 0) longestNs_ = std::max(longestNs_, now - lastPassNs_);
  lastPassNs_ = now;
  if (lineStartNs_ < 0) lineStartNs_ = now;
  if (now - lineStartNs_ < kLineEveryNs) return;
  QVLOG("skin pass gap: longest %.1f ms in %.3f s", static_cast<double>(longestNs_) / 1e6,
        static_cast<double>(now - lineStartNs_) / 1e9);
  lineStartNs_ = now;
  longestNs_ = 0;
}
