// Thin layer over POSIX threads for what the worker-thread type needs of the operating system:
// kernel thread names, scheduling priorities and the real-time policy, and the core count.
// Called from common/QVThread on the thread being configured. Returns errno-style codes;
// deciding what to log is the caller's business.
#pragma once

#include <pthread.h>

namespace platform {

// Largest kernel thread name in bytes, without the terminator (Linux: 15).
constexpr int kKernelThreadNameMaxBytes = 15;

// Names the calling thread in the kernel. `name` must already fit the kernel limit.
int setCurrentKernelThreadName(char const* name);

struct SchedulingRange {
  int policy = 0;
  int current = 0;
  int lowest = -1;
  int highest = -1;
};

// Reads the thread's policy, its current priority and that policy's priority range.
int getSchedulingRange(pthread_t thread, SchedulingRange& out);

// Sets the priority within the thread's current policy; a real-time policy is held to
// kModerateRealtimePriority at most.
int setSchedulingPriority(pthread_t thread, int policy, int priority);

// The real-time priority asked for: kModerateRealtimePriority, never above the policy's
// highest, and no more than a positive RLIMIT_RTPRIO allows (what rtkit or the system's limits
// grant an ordinary user). `rtprioLimit` < 0 means no limit.
constexpr int kModerateRealtimePriority = 70;
int moderateRealtimePriority(int policyHighest, long rtprioLimit);

// Moves the thread to the real-time FIFO policy at moderateRealtimePriority: high enough to
// run ahead of every ordinary thread, below the kernel's own real-time threads, which must not
// be starved by an audio thread that spins.
int requestRealtimeScheduling(pthread_t thread);

// Makes the calling thread yield the processor to the process's other threads when both want
// it (its nice value raised by `steps`, which an ordinary user may do, but not undo): for work
// in the background that must not hold up drawing on busy processors. 0 or an errno code.
int lowerCurrentThreadPriority(int steps);

// Processors online, then configured; 0 when neither can be read.
int onlineProcessorCount();
int configuredProcessorCount();

}  // namespace platform
