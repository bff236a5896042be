// Whether this build runs under AddressSanitizer or ThreadSanitizer. Their runtimes interpose
// the C allocator, the mutexes and stdio themselves, so the real-time hook leaves those to them
// and the checks that rely on the hook only see the C++ allocation operators.
#pragma once

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELMORANT_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VELMORANT_SANITIZED 1
#endif
#endif

namespace sanitizers {
#ifdef VELMORANT_SANITIZED
constexpr bool kActive = true;
#else
constexpr bool kActive = false;
#endif
}  // namespace sanitizers
