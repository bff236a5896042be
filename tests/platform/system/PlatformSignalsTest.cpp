#include "platform/system/PlatformSignals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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
