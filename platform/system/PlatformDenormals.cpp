/*
 * Sets and tests two bits of the SSE control register, which each thread has for itself; builds
 * without SSE get versions that answer false.
 */
#include "platform/system/PlatformDenormals.h"

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define VELMORANT_HAVE_MXCSR 1
#endif

namespace platform {

#ifdef VELMORANT_HAVE_MXCSR
constexpr unsigned kFlushToZero = 0x8000;
constexpr unsigned kDenormalsAreZero = 0x0040;

bool setFlushDenormalsToZero() {
  // Or-ing into the current value keeps the thread's rounding mode and exception masks.
  _mm_setcsr(_mm_getcsr() | kFlushToZero | kDenormalsAreZero);
  return true;
}

bool flushDenormalsToZeroIsSet() {
  return (_mm_getcsr() & (kFlushToZero | kDenormalsAreZero)) == (kFlushToZero | kDenormalsAreZero);
}
#else
bool setFlushDenormalsToZero() { return false; }
bool flushDenormalsToZeroIsSet() { return false; }
#endif

}  // namespace platform
