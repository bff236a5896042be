// How many times slower this build runs than a plain one: a test's wait for work that takes
// real time (decoding and analysing a long track) is scaled by it, so that the wait holds
// under ThreadSanitizer or AddressSanitizer as it does in a plain build.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define VELMORANT_SANITIZER_SLOWDOWN 8
#elif defined(__SANITIZE_ADDRESS__)
#define VELMORANT_SANITIZER_SLOWDOWN 3
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VELMORANT_SANITIZER_SLOWDOWN 8
#elif __has_feature(address_sanitizer)
#define VELMORANT_SANITIZER_SLOWDOWN 3
#endif
#endif
#ifndef VELMORANT_SANITIZER_SLOWDOWN
#define VELMORANT_SANITIZER_SLOWDOWN 1
#endif

namespace testsupport {

constexpr int kSanitizerSlowdown = VELMORANT_SANITIZER_SLOWDOWN;

constexpr int scaledWaitMs(int plainBuildMs) { return plainBuildMs * kSanitizerSlowdown; }

// A bound on a close that joins the render thread: the plain build's bound as it is; under a
// sanitizer on a loaded machine the render thread's last pass alone has taken seconds (the
// sanitizer's allocator unmapping the software renderer's large buffers waits on the whole
// process's memory lock), so there it tells a hang from a slow pass and no more.
constexpr int closeBoundMs(int plainBuildMs) {
  return kSanitizerSlowdown == 1 ? plainBuildMs : scaledWaitMs(5000);
}

}  // namespace testsupport
