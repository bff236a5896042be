/*
 * Replaces the lock function in the toolkit display's own table with guardedLock, which compares
 * the calling thread with the one that installed it, then runs the original lock. The state is
 * process-wide and covers one display: the first one guarded stays so.
 */
#include "platform/gl/ToolkitConnectionGuard.h"

#include <pthread.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/system/PlatformLog.h"

// Xlib's internal header (for the display's lock functions) defines min and max as macros.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace {

using LockFunction = void (*)(Display*);

std::atomic<bool> guarding{false};
pthread_t owner;
LockFunction originalLock = nullptr;
std::atomic<bool> reported{false};

void reportUse() {
  char name[32] = "unnamed";
  pthread_getname_np(pthread_self(), name, sizeof name);
  if (platform::failFastOnWrongThread()) {
    std::fprintf(stderr, "wrong thread: the toolkit's X connection used on thread '%s'\n", name);
    PLATFORM_LOG("error: the toolkit's X connection used on thread '%s'", name);
    std::abort();
  }
  // exchange returns the old value, so when several threads get here together just one of them
  // logs.
  if (!reported.exchange(true)) {
    PLATFORM_LOG("error: the toolkit's X connection used on thread '%s'; only the main thread may use it", name);
  }
}

void guardedLock(Display* display) {
  if (!pthread_equal(pthread_self(), owner)) reportUse();
  // Runs after a logged misuse too: the caller will unlock the display afterwards, so the lock
  // must really be taken.
  originalLock(display);
}

}  // namespace

void guardToolkitConnection(void* toolkitDisplay) {
  auto* display = static_cast<Display*>(toolkitDisplay);
  if (display == nullptr || guarding.load()) return;
  if (display->lock_fns == nullptr || display->lock_fns->lock_display == nullptr) {
    PLATFORM_LOG("the toolkit's X connection has no thread support; its use off the main thread is not checked");
    return;
  }
  // Both owner and originalLock must be set before the table changes, because guardedLock reads
  // them on its first call.
  owner = pthread_self();
  originalLock = display->lock_fns->lock_display;
  // Only this thread uses the connection here, so no lock can be half taken while it changes.
  display->lock_fns->lock_display = guardedLock;
  guarding.store(true);
}

bool mayUseToolkitConnection() { return !guarding.load() || pthread_equal(pthread_self(), owner); }

void flushToolkitConnection(void* toolkitDisplay) {
  if (toolkitDisplay != nullptr) XFlush(static_cast<Display*>(toolkitDisplay));
}
