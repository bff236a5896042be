#include "tests/support/ChildStacks.h"

#include <sys/prctl.h>

#include <array>
#include <cstdio>
#include <vector>

#include "tests/support/Processes.h"

namespace testsupport {

namespace {

// A debugger that itself hangs (a child stopped in a way it cannot attach to) must not turn
// a failing test into a stuck one; reading the symbols of a sanitizer build takes a while.
constexpr int kDebuggerLimitSeconds = 120;

std::string debuggerCommand(pid_t pid) {
  // No init files and no symbol downloads: the stacks come from what is on the machine.
  return "timeout -s KILL " + std::to_string(kDebuggerLimitSeconds) +
         " gdb -nx -batch -iex 'set debuginfod enabled off' -ex 'info threads' -ex 'thread apply all bt' -p " +
         std::to_string(pid) + " 2>&1 </dev/null";
}

}  // namespace

void allowStackDumps() { prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0); }

std::string threadStacksOf(pid_t pid) {
  FILE* pipe = popen(debuggerCommand(pid).c_str(), "r");
  if (pipe == nullptr) return "no stacks: the debugger could not be started\n";
  std::string text;
  std::array<char, 4096> chunk{};
  size_t n = 0;
  while ((n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) text.append(chunk.data(), n);
  int const status = pclose(pipe);
  if (status != 0) text += "(the debugger ended with status " + std::to_string(status) + ")\n";
  return text;
}

void printThreadStacksOf(pid_t pid, std::string const& reason) {
  std::string const stacks = threadStacksOf(pid);
  std::fprintf(stderr, "==== every thread's stack of process %d (%s) ====\n%s==== end of the stacks of process %d ====\n",
               static_cast<int>(pid), reason.c_str(), stacks.c_str(), static_cast<int>(pid));
  std::fflush(stderr);
  // A process can wait on a helper it started (a bus launcher, say) that is itself stuck.
  for (pid_t child : childrenOf(pid)) printThreadStacksOf(child, "started by process " + std::to_string(pid));
}

}  // namespace testsupport
