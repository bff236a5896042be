/*
 * Lets one thread sleep until a deadline while others end the sleep through a flag guarded by the
 * mutex that the condition variable uses.
 */
#include "common/QVSleepKiller.h"

bool QVSleepKiller::wait_for(std::chrono::microseconds duration, std::atomic<bool> const* stop) {
  std::unique_lock<std::mutex> lock(mutex_);
  killed_ = false;
  auto deadline = std::chrono::steady_clock::now() + duration;
  auto woken = [&] { return killed_ || (stop != nullptr && stop->load()); };
  while (true) {
    if (woken()) return false;
    // The deadline is absolute, so a spurious wake-up loops round without lengthening the wait.
    if (cv_.wait_until(lock, deadline) == std::cv_status::timeout) return !woken();
  }
}

bool QVSleepKiller::tryWakeUp() {
  std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock()) return false;
  killed_ = true;
  lock.unlock();
  cv_.notify_all();
  return true;
}

void QVSleepKiller::wakeUp() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    killed_ = true;
  }
  cv_.notify_all();
}
