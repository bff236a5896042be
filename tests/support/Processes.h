// What /proc says of the machine's processes, for tests that watch the ones they started.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

// The processes whose parent is `pid`.
std::vector<pid_t> childrenOf(pid_t pid);

// The CPU `pid`'s threads have used so far, in clock ticks; -1 once it is gone.
long long cpuTicksOf(pid_t pid);

// True while some process has a file mapped whose path starts with `prefix`.
bool anyProcessMaps(std::string const& prefix);

}  // namespace testsupport
