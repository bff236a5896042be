// The clocks the system reads: the monotonic clock of every timer, and when this process
// started on the wall clock (to tell files a killed earlier run left from files of this one).
#pragma once

#include <cstdint>

namespace platform {

// Nanoseconds on a monotonic clock with an arbitrary origin; one tick is one nanosecond.
int64_t monotonicNanoseconds();

// The CPU time the calling thread has used so far (user and system), in nanoseconds.
int64_t threadCpuNanoseconds();

// Seconds since the Unix epoch at which this process started, rounded down. Read from the
// kernel's process table; when that cannot be read, the time of the first call.
int64_t processStartUnixSeconds();

}  // namespace platform
