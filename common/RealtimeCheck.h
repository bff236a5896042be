// The real-time rule, checked rather than hoped for. The audio callback marks its thread for
// the duration of each call (ScopedAudioCallback); the lock, the blocking wake-up, the logger
// and, in test builds, the C and C++ allocators, every pthread mutex (std::mutex included) and
// the stdio writers report here when they are used on a marked thread.
// Tests read the count of violations; the application never pays more than one thread-local
// read per hooked call.
#pragma once

#include <cstdint>

namespace rtcheck {

// Marks the calling thread as inside the audio callback for the life of the object.
class ScopedAudioCallback {
 public:
  ScopedAudioCallback();
  ~ScopedAudioCallback();
  ScopedAudioCallback(ScopedAudioCallback const&) = delete;
  ScopedAudioCallback& operator=(ScopedAudioCallback const&) = delete;
};

bool inAudioCallback();

// Called by the hooked services; counts a violation when the calling thread is marked.
// `what` must be a string literal: nothing is copied or allocated.
void noteForbiddenCall(char const* what);

// For tests: violations since the last reset, and the kind of the first and of the latest one
// ("" when none). The first names what the code did itself; a forbidden service often trips
// the check again underneath (the logger takes a mutex after reporting the log call).
uint64_t violationCount();
char const* firstViolation();
char const* lastViolation();
void resetViolations();

}  // namespace rtcheck
