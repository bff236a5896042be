/*
 * Names threads, turns priority levels into scheduling priorities and counts processors, with the
 * system calls left to the platform layer. A name is stored per thread, so getCurrentThreadName
 * reports only what setThreadName was given on that same thread.
 */
#include "common/ThreadFunctions.h"

#include <cstring>
#include <thread>

#include "common/QVLogging.h"
#include "common/Utf8.h"
#include "platform/system/PlatformThread.h"

namespace {

// Full name of the calling thread, as given to setThreadName (empty until then).
thread_local char tlThreadName[32] = {0};

}  // namespace

float priorityFraction(QVThreadPriority level) {
  static constexpr float kFractions[7] = {0.0f, 0.1f, 0.3f, 0.5f, 0.7f, 0.9f, 1.0f};
  return (level >= 0 && level <= 6) ? kFractions[level] : 0.0f;
}

// Level 3 in a range of 1 to 99 gives 0.5 * 98 + 1 = 50. The cast drops fractions, so level 1
// gives 10, from 10.8.
int priorityForLevel(QVThreadPriority level, int lowest, int highest, int current) {
  if (lowest == highest || lowest == -1 || highest == -1) return current;
  float fraction = priorityFraction(level);
  return static_cast<int>(fraction * static_cast<float>(highest - lowest) + static_cast<float>(lowest));
}

void setThreadName(char const* name) {
  if (name == nullptr) name = "";
  utf8::copyBounded(tlThreadName, sizeof tlThreadName, name);
  char kernelName[platform::kKernelThreadNameMaxBytes + 1];
  utf8::copyBounded(kernelName, sizeof kernelName, name);
  if (platform::setCurrentKernelThreadName(kernelName) != 0)
    QVLOG("error: cannot set thread name to: '%s'", name);
}

void setThreadPriority_internal(pthread_t thread, QVThreadPriority level) {
  platform::SchedulingRange range;
  if (platform::getSchedulingRange(thread, range) == 0) {
    int priority = priorityForLevel(level, range.lowest, range.highest, range.current);
    // An empty or unknown range returns the current priority, so no system call is made for it.
    if (priority != range.current) platform::setSchedulingPriority(thread, range.policy, priority);
  }
  // Level 6 also asks for real-time scheduling, even when the range could not be read.
  if (level == 6) move_pthread_to_realtime_scheduling_class(thread);
}

void move_pthread_to_realtime_scheduling_class(pthread_t thread) {
  int err = platform::requestRealtimeScheduling(thread);
  // Ordinary users and containers are usually refused; the thread goes on at normal priority.
  if (err != 0) QVLOG("thread_policy_set: %s", std::strerror(err));
}

void* getCurrentThreadId() { return reinterpret_cast<void*>(pthread_self()); }

// A thread that was never named still gives true, with an empty text.
bool getCurrentThreadName(char* out, int size) {
  if (out == nullptr || size <= 0) return false;
  utf8::copyBounded(out, static_cast<size_t>(size), tlThreadName);
  return true;
}

// hardware_concurrency may return 0 when the count is unknown; the fallbacks keep the result at 1
// or more.
int getTotalLogicalCores() {
  unsigned hw = std::thread::hardware_concurrency();
  if (hw > 0) return static_cast<int>(hw);
  if (int n = platform::onlineProcessorCount(); n > 0) return n;
  if (int n = platform::configuredProcessorCount(); n > 0) return n;
  return 1;
}
