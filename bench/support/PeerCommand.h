// Runs a command-line tool as a child process and measures the CPU time it took (user plus
// system, from the kernel's account of the child), so that a benchmark can set our cost beside a
// peer tool's on the same file in the same run. The arguments go to the tool as they are, never
// through a shell. Also runs this benchmark itself, so our figure includes reading the file and
// starting up just as the peer's does.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" char** environ;

namespace bench_peer {

struct Run {
  double cpuSeconds = -1.0;  // -1 when the tool is missing or failed
  std::string output;        // what it wrote to standard output and standard error
};

// `stdinPath` empty: no standard input. The output goes through `scratchPath`.
inline Run runOnce(const std::vector<std::string>& argv, const std::string& stdinPath, const std::string& scratchPath) {
  Run run;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, stdinPath.empty() ? "/dev/null" : stdinPath.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, scratchPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  int const spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return run;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return run;
  run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
  std::ifstream in(scratchPath, std::ios::binary);
  run.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return run;
}

// The cheapest of `times` runs: the machine's other load only ever adds to a run's cost.
inline Run bestOf(int times, const std::vector<std::string>& argv, const std::string& stdinPath,
                  const std::string& scratchPath) {
  Run best;
  for (int i = 0; i < times; ++i) {
    Run const r = runOnce(argv, stdinPath, scratchPath);
    if (r.cpuSeconds < 0.0) return r;
    if (best.cpuSeconds < 0.0 || r.cpuSeconds < best.cpuSeconds) best = r;
  }
  return best;
}

// This benchmark's own executable, for running it as a child.
inline std::string selfPath() {
  std::vector<char> buffer(4096, '\0');
  ssize_t const n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  return n > 0 ? std::string(buffer.data(), static_cast<size_t>(n)) : std::string();
}

}  // namespace bench_peer
