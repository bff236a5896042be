#include "platform/system/PlatformThread.h"

#include <sched.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

int setCurrentKernelThreadName(char const* name) {
  return pthread_setname_np(pthread_self(), name);
}

int getSchedulingRange(pthread_t thread, SchedulingRange& out) {
  sched_param param{};
  int policy = 0;
  int err = pthread_getschedparam(thread, &policy, &param);
  if (err != 0) return err;
  out.policy = policy;
  out.current = param.sched_priority;
  out.lowest = sched_get_priority_min(policy);
  out.highest = sched_get_priority_max(policy);
  return 0;
}

int setSchedulingPriority(pthread_t thread, int policy, int priority) {
  sched_param param{};
  param.sched_priority = priority;
  return pthread_setschedparam(thread, policy, &param);
}

int requestRealtimeScheduling(pthread_t thread) {
  sched_param param{};
  param.sched_priority = sched_get_priority_max(SCHED_FIFO);
  if (param.sched_priority < 0) return errno;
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
