#include "platform/system/PlatformSignals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "tests/support/ChildTest.h"

namespace {

constexpr char kChildVariable[] = "VELMORANT_SIGNALS_CHILD";
constexpr char kChildSetting[] = "VELMORANT_SIGNALS_CHILD=1";

// 1 when the calling thread blocks every one of the termination signals, 0 when it blocks none,
// -1 for a mix.
int blocksTerminationSignals() {
  sigset_t current;
  pthread_sigmask(SIG_BLOCK, nullptr, &current);
  int const blocked = sigismember(&current, SIGTERM) + sigismember(&current, SIGINT) + sigismember(&current, SIGHUP);
  return blocked == 3 ? 1 : blocked == 0 ? 0 : -1;
}

// The signals a process blocks, as the kernel shows them (SigBlk of /proc/<pid>/status); -1 when
// it cannot be read.
long long blockedSignalsOf(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigBlk:", 0) == 0) return std::stoll(line.substr(7), nullptr, 16);
  }
  return -1;
}
long long bit(int signal) { return 1LL << (signal - 1); }

char sleepProgram[] = "/bin/sleep";
char sleepSeconds[] = "30";
char* sleepArguments[] = {sleepProgram, sleepSeconds, nullptr};

// The mask of a program started the way `start` starts it (its pid, -1 when it could not), read
// once it runs the program (its name in /proc), then the program is ended.
long long maskOfProgramStarted(std::function<pid_t()> const& start) {
  pid_t const child = start();
  if (child <= 0) return -2;
  long long mask = -1;
  for (int i = 0; i < 500; ++i) {
    std::ifstream comm("/proc/" + std::to_string(child) + "/comm");
    std::string name;
    std::getline(comm, name);
    if (name == "sleep") {
      mask = blockedSignalsOf(child);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  return mask;
}

// Whatever way a program is started (fork and exec, posix_spawn with or without a mask of its
// own, from any thread), it starts with the termination signals unblocked; a signal the caller
// blocks for it on purpose stays blocked.
void expectProgramsStartWithTheirSignals() {
  long long const ours = bit(SIGTERM) | bit(SIGINT) | bit(SIGHUP);
  auto forkAndExec = [] {
    pid_t const child = fork();
    if (child == 0) {
      execv(sleepProgram, sleepArguments);
      _exit(127);
    }
    return child;
  };
  auto spawn = [] {
    pid_t child = -1;
    return posix_spawn(&child, sleepProgram, nullptr, nullptr, sleepArguments, environ) == 0 ? child : -1;
  };
  // A library's child may block them again before its exec: the message bus library's puts
  // back the mask it saved before forking.
  auto forkBlockAgainAndExec = [] {
    sigset_t saved;
    pthread_sigmask(SIG_BLOCK, nullptr, &saved);
    pid_t const child = fork();
    if (child == 0) {
      pthread_sigmask(SIG_SETMASK, &saved, nullptr);
      execl(sleepProgram, sleepArguments[0], sleepArguments[1], static_cast<char*>(nullptr));
      _exit(127);
    }
    return child;
  };
  EXPECT_EQ(maskOfProgramStarted(forkAndExec) & ours, 0) << "fork and exec";
  EXPECT_EQ(maskOfProgramStarted(forkBlockAgainAndExec) & ours, 0) << "fork, the mask put back, and exec";
  EXPECT_EQ(maskOfProgramStarted(spawn) & ours, 0) << "posix_spawn";
  long long fromThread = -1;
  std::thread([&] { fromThread = maskOfProgramStarted(spawn); }).join();
  EXPECT_EQ(fromThread & ours, 0) << "posix_spawn on a later thread";

  long long const chosen = maskOfProgramStarted([] {
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGUSR1);
    sigaddset(&mask, SIGTERM);
    posix_spawnattr_setsigmask(&attributes, &mask);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t child = -1;
    char program[] = "sleep";
    char* arguments[] = {program, sleepSeconds, nullptr};
    int const result = posix_spawnp(&child, program, nullptr, &attributes, arguments, environ);
    posix_spawnattr_destroy(&attributes);
    return result == 0 ? child : -1;
  });
  EXPECT_EQ(chosen, bit(SIGUSR1)) << "posix_spawnp with the caller's mask for the child";
}

struct Delivery {
  std::mutex lock;
  std::condition_variable arrived;
  int signal = 0;
  int callbackThreadBlocks = -1;
};

// The child half of OnlyTheWatcherTakesASignalSentToTheProcess: the install is for the whole
// process and lasts until it ends, so it is made in a process of its own.
TEST(PlatformSignalsChild, InstallInAFreshProcess) {
  if (std::getenv(kChildVariable) == nullptr) GTEST_SKIP() << "started by OnlyTheWatcherTakesASignalSentToTheProcess";
  Delivery delivery;
  ASSERT_TRUE(platform::installTerminationSignals([&](int signal) {
    std::lock_guard<std::mutex> guard(delivery.lock);
    delivery.signal = signal;
    delivery.callbackThreadBlocks = blocksTerminationSignals();
    delivery.arrived.notify_all();
  }));
  EXPECT_EQ(blocksTerminationSignals(), 1) << "the installing thread";
  int laterThreadBlocks = -1;
  std::thread([&] { laterThreadBlocks = blocksTerminationSignals(); }).join();
  EXPECT_EQ(laterThreadBlocks, 1) << "a thread started after the install";

  pid_t const forked = fork();
  if (forked == 0) _exit(blocksTerminationSignals() == 0 ? 0 : 1);
  int status = 0;
  ASSERT_EQ(waitpid(forked, &status, 0), forked);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a forked process gets them unblocked";
  expectProgramsStartWithTheirSignals();

  kill(getpid(), SIGTERM);
  std::unique_lock<std::mutex> guard(delivery.lock);
  delivery.arrived.wait_for(guard, std::chrono::seconds(30), [&] { return delivery.signal != 0; });
  EXPECT_EQ(delivery.signal, SIGTERM);
  EXPECT_EQ(delivery.callbackThreadBlocks, 1) << "the owner is called on the watcher, which blocks them too";
}

// The kernel gives a signal sent to the process to any thread that does not block it, and runs
// the handler there. Every thread blocks these and the watcher takes them from the process, so
// which thread the kernel would pick no longer matters (under ThreadSanitizer a handler waits
// until its thread's blocking call returns: on the watcher's read, for ever).
TEST(PlatformSignalsTest, OnlyTheWatcherTakesASignalSentToTheProcess) {
  pid_t const child = spawnChildTest("PlatformSignalsChild.InstallInAFreshProcess", {kChildSetting});
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the child failed (status " << status << "); its checks show with " << kChildSetting
      << " --gtest_filter=PlatformSignalsChild.*";
}

}  // namespace
