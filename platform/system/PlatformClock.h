// The monotonic clock every timer of the system reads.
#pragma once

#include <cstdint>

namespace platform {

// Nanoseconds on a monotonic clock with an arbitrary origin; one tick is one nanosecond.
int64_t monotonicNanoseconds();

}  // namespace platform
