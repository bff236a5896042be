/*
 * Sets thread names and priorities and counts processors through pthread, scheduler and sysconf
 * calls. The pthread calls return their error code directly, while the others leave it in errno,
 * so the functions here bring both to one form: 0 or the code.
 */
#include "platform/system/PlatformThread.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform {

int setCurrentKernelThreadName(char const* name) {
  return pthread_setname_np(pthread_self(), name);
}

int getSchedulingRange(pthread_t thread, SchedulingRange& out) {
  sched_param param{};
  int policy = 0;
  int err = pthread_getschedparam(thread, &policy, &param);
  // On failure `out` keeps what the caller had in it.
  if (err != 0) return err;
  out.policy = policy;
  out.current = param.sched_priority;
  out.lowest = sched_get_priority_min(policy);
  out.highest = sched_get_priority_max(policy);
  return 0;
}

int setSchedulingPriority(pthread_t thread, int policy, int priority) {
  sched_param param{};
  // A thread that inherited a real-time policy is held to the same moderate ceiling.
  bool const realtime = policy == SCHED_FIFO || policy == SCHED_RR;
  param.sched_priority = realtime ? std::min(priority, kModerateRealtimePriority) : priority;
  return pthread_setschedparam(thread, policy, &param);
}

// With a highest of 99, a limit of 20 gives 20, while a limit of -1 leaves 70. The result is at
// least 1.
int moderateRealtimePriority(int policyHighest, long rtprioLimit) {
  int priority = std::min(kModerateRealtimePriority, policyHighest);
  if (rtprioLimit > 0) priority = static_cast<int>(std::min<long>(priority, rtprioLimit));
  return std::max(priority, 1);
}

int lowerCurrentThreadPriority(int steps) {
  auto const self = static_cast<id_t>(gettid());
  // A nice value of -1 is a valid answer from getpriority, so only errno, cleared first, tells it
  // from a failure.
  errno = 0;
  int const now = getpriority(PRIO_PROCESS, self);
  if (now == -1 && errno != 0) return errno;
  // 19 is the weakest nice value: 15 raised by 10 steps stops there.
  return setpriority(PRIO_PROCESS, self, std::min(now + steps, 19)) == 0 ? 0 : errno;
}

int requestRealtimeScheduling(pthread_t thread) {
  int const highest = sched_get_priority_max(SCHED_FIFO);
  if (highest < 0) return errno;
  rlimit limit{};
  long rtprioLimit = -1;
  if (getrlimit(RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    rtprioLimit = static_cast<long>(limit.rlim_cur);
  }
  sched_param param{};
  param.sched_priority = moderateRealtimePriority(highest, rtprioLimit);
  return pthread_setschedparam(thread, SCHED_FIFO, &param);
}

int onlineProcessorCount() {
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 0;
}

int configuredProcessorCount() {
  long n = sysconf(_SC_NPROCESSORS_CONF);
  return n > 0 ? static_cast<int>(n) : 0;
}

}  // namespace platform
