// How many times slower this build runs than a plain one: a test's wait for work that takes
// real time (decoding and analysing a long track) is scaled by it, so that the wait holds
// under ThreadSanitizer or AddressSanitizer as it does in a plain build.
#pragma once

#include <algorithm>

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

// The limit on a close that joins the render thread: it tells a hang from a slow last pass and
// no more. The render thread's last pass and its GL teardown run on a software renderer, and on
// a loaded machine they have taken seconds in a plain build too (7.5 s beside other test runs);
// under a sanitizer the allocator's unmapping of the renderer's large buffers waits on the whole
// process's memory lock besides. How fast a close is belongs to the start-up benchmark, which
// times the application's close from the user's answer to the exit.
constexpr int closeHangLimitMs() { return std::max(15000, scaledWaitMs(5000)); }

}  // namespace testsupport
