// An interruptible wait: a worker waits its interval here, and wakeUp ends the wait early.
// Each wait forgets earlier wake-ups, so a wake-up sent while no wait is in progress is lost
// (the worker's next wait runs its whole interval). Only a stop request, when a stop flag is
// given, is never lost.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

class QVSleepKiller {
 public:
  // Waits up to the duration. True when the whole time passed, false when woken (or when
  // `stop` is set, before or during the wait).
  bool wait_for(std::chrono::microseconds duration, std::atomic<bool> const* stop = nullptr);
  void wakeUp();
  // Never blocks: false, and nothing changes, when the lock is held at this instant.
  bool tryWakeUp();
  // Exposed so that tests can hold the lock while they check tryWakeUp.
  std::mutex& lockForTests() { return mutex_; }

 private:
  std::condition_variable cv_;
  std::mutex mutex_;
  bool killed_ = false;
};
