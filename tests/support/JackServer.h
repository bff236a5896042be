// A private JACK server for one test: the dummy driver (no sound card) under a name of the
// test's own, paced by the server's clock, stopped when the object goes. started() is false
// when jackd is not installed; the test then skips.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

extern char** environ;

class JackServer {
 public:
  explicit JackServer(std::string name, int rate = 48000, int periodFrames = 512) : name_(std::move(name)) {
    std::string const jackd = "/usr/bin/jackd";
    if (access(jackd.c_str(), X_OK) != 0) return;
    std::string const rateText = std::to_string(rate), periodText = std::to_string(periodFrames);
    char const* argv[] = {"jackd", "--no-realtime", "-n", name_.c_str(), "-d",  "dummy", "-r",
                          rateText.c_str(), "-p", periodText.c_str(), "-C", "2",      "-P", "2", nullptr};
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid_, jackd.c_str(), &quiet, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&quiet);
  }
  ~JackServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 300 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
  }
  JackServer(JackServer const&) = delete;
  JackServer& operator=(JackServer const&) = delete;

  bool started() const { return pid_ > 0; }
  std::string const& name() const { return name_; }
  // Waits until clients can connect, through the server's own wait tool.
  bool waitReady() const {
    std::string command = "/usr/bin/jack_wait -s '" + name_ + "' -w -t 10 >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
  }

 private:
  std::string name_;
  pid_t pid_ = -1;
};
