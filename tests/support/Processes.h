// What /proc says of the machine's processes, for tests that watch the ones they started.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// The processes whose parent is `pid`.
std::vector<pid_t> childrenOf(pid_t pid);

// The CPU `pid`'s threads have used so far, in clock ticks; -1 once it is gone.
long long cpuTicksOf(pid_t pid);

// Whether `pid`'s main thread is running or ready to run, waiting only for a CPU.
bool readyToRun(pid_t pid);

// One line on how the scheduler has treated `pid` (its state, the CPU it has run on and the time
// it waited for one, where it sleeps), for a test that gives up waiting for it.
std::string schedulingOf(pid_t pid);

// True while some process has a file mapped whose path starts with `prefix`.
bool anyProcessMaps(std::string const& prefix);

// What this process's threads whose names begin with `prefix` have done: the CPU they have used
// so far, in clock ticks, and whether one of them is running or ready to run.
struct ThreadsWork {
  long long ticks = 0;
  bool readyToRun = false;
};
ThreadsWork workOfOwnThreads(std::string const& prefix);

// Waits until `done`, for as long as this process's threads named `prefix`... work: work that
// takes CPU (decoding, analysing) may take minutes on a crowded machine under a sanitizer, which
// no fixed wait foresees. Gives up when they have neither run nor been ready to run for
// `idleLimit` (a hang) or after `limit` (one that spins). Returns done().
bool waitWhileThreadsWork(std::function<bool()> const& done, std::string const& prefix, std::chrono::seconds idleLimit,
                          std::chrono::seconds limit);

}  // namespace testsupport
