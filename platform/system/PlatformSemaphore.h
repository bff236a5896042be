// A counting semaphore for waking a worker from the audio thread. post() is an atomic increment
// and, only when a thread waits, one kernel wake-up: it never locks, allocates or blocks, so the
// audio callback may call it, where a condition variable's notify would need the waiter's
// mutex. The waits are for the worker it wakes.
//
// POSIX rather than std::counting_semaphore: the standard library this builds with (GCC 12.2)
// can leave a waiter asleep after a release (its bug 104928, mended in 12.3).
#pragma once

#include <memory>

namespace platform {

class Semaphore {
 public:
  Semaphore();
  ~Semaphore();
  Semaphore(Semaphore const&) = delete;
  Semaphore& operator=(Semaphore const&) = delete;

  // From any thread, the audio callback included.
  void post();
  // Takes one post, waiting up to `ms` on the monotonic clock; false when the time ran out.
  bool waitFor(int ms);
  // Takes every post not taken yet.
  void clear();

 private:
  struct Handle;
  std::unique_ptr<Handle> handle_;
};

}  // namespace platform
