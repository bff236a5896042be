#include "platform/system/PlatformSemaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

// Posts are counted until taken; a wait without one runs out its time on the monotonic clock.
TEST(PlatformSemaphoreTest, PostsAreTakenOneByOneAndClearedTogether) {
  platform::Semaphore semaphore;
  semaphore.post();
  semaphore.post();
  EXPECT_TRUE(semaphore.waitFor(0));
  EXPECT_TRUE(semaphore.waitFor(0));
  EXPECT_FALSE(semaphore.waitFor(0));

  auto const before = std::chrono::steady_clock::now();
  EXPECT_FALSE(semaphore.waitFor(30));
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(30));

  for (int i = 0; i < 3; ++i) semaphore.post();
  semaphore.clear();
  EXPECT_FALSE(semaphore.waitFor(0));
}

// A waiter with a minute to wait is woken by a post from another thread.
TEST(PlatformSemaphoreTest, APostFromAnotherThreadEndsAWait) {
  platform::Semaphore semaphore;
  std::atomic<bool> woken{false};
  std::thread waiter([&] { woken = semaphore.waitFor(60000); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  semaphore.post();
  waiter.join();
  EXPECT_TRUE(woken.load());
}
