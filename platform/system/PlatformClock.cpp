#include "platform/system/PlatformClock.h"

#include <time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

// The boot time ("btime") of /proc/stat, in Unix seconds; -1 when unknown.
int64_t bootUnixSeconds() {
  std::ifstream stat("/proc/stat");
  std::string word;
  while (stat >> word) {
    if (word == "btime") {
      long long seconds = -1;
      stat >> seconds;
      return stat ? seconds : -1;
    }
  }
  return -1;
}

// The start of this process in clock ticks after boot (field 22 of /proc/self/stat); -1 when
// unknown. The command name (field 2) may hold spaces and parentheses: fields are counted
// from its last ')'.
int64_t startTicksAfterBoot() {
  std::ifstream file("/proc/self/stat");
  std::string line;
  if (!std::getline(file, line)) return -1;
  size_t close = line.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(line.substr(close + 1));
  std::string field;
  // Fields 3 to 21 come before the start time.
  for (int i = 3; i <= 21; ++i) {
    if (!(rest >> field)) return -1;
  }
  long long ticks = -1;
  rest >> ticks;
  return rest ? ticks : -1;
}

int64_t readProcessStart() {
  int64_t boot = bootUnixSeconds();
  int64_t ticks = startTicksAfterBoot();
  long perSecond = sysconf(_SC_CLK_TCK);
  if (boot >= 0 && ticks >= 0 && perSecond > 0) return boot + ticks / perSecond;
  return static_cast<int64_t>(time(nullptr));
}

}  // namespace

namespace platform {

int64_t monotonicNanoseconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

int64_t threadCpuNanoseconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

int64_t processStartUnixSeconds() {
  static int64_t const start = readProcessStart();
  return start;
}

}  // namespace platform
