/*
 * Handles calls reported on the wrong thread: with fail-fast on it prints, logs and aborts,
 * otherwise it logs the first report only.
 */
#include "common/ThreadCheck.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "common/QVLogging.h"

namespace {

#ifdef NDEBUG
constexpr bool kDebugBuild = false;
#else
constexpr bool kDebugBuild = true;
#endif

std::atomic<bool> failFastOn{kDebugBuild};
std::atomic<bool> reported{false};

}  // namespace

namespace threadcheck {

// Passing false cannot switch fail-fast off in a debug build.
void setFailFast(bool on) { failFastOn.store(on || kDebugBuild, std::memory_order_relaxed); }

bool failFast() { return failFastOn.load(std::memory_order_relaxed); }

void wrongThread(char const* what) {
  if (failFast()) {
    std::fprintf(stderr, "wrong thread: %s\n", what);
    QVLOG("error: wrong thread: %s", what);
    std::abort();
  }
  // The exchange lets just one of several racing threads log.
  if (!reported.exchange(true, std::memory_order_relaxed)) QVLOG("error: wrong thread: %s", what);
}

}  // namespace threadcheck
