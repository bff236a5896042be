// Runs one test of this very test binary in a process of its own (posix_spawn of
// /proc/self/exe with a test filter): for tests that need a fresh process, or one they can
// kill. The child test skips itself unless the variable it is given is set. Its standard
// output goes to /dev/null; its exit is the caller's to wait for.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

extern char** environ;

// Starts `/proc/self/exe --gtest_filter=<filter>` with the environment of this process, less
// the variables named in `without`, plus `extra` ("NAME=value" each). -1 when it could not.
inline pid_t spawnChildTest(std::string const& filter, std::vector<std::string> const& extra,
                            std::vector<std::string> const& without = {}) {
  std::vector<char*> env;
  for (char** e = environ; *e != nullptr; ++e) {
    bool dropped = false;
    for (std::string const& name : without) dropped |= std::strncmp(*e, (name + "=").c_str(), name.size() + 1) == 0;
    if (!dropped) env.push_back(*e);
  }
  for (std::string const& variable : extra) env.push_back(const_cast<char*>(variable.c_str()));
  env.push_back(nullptr);
  std::string const filterArgument = "--gtest_filter=" + filter;
  char exe[] = "/proc/self/exe";
  char* argv[] = {exe, const_cast<char*>(filterArgument.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int const spawned = posix_spawn(&pid, exe, &actions, nullptr, argv, env.data());
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}
