#include "common/QVSleepKiller.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(QVSleepKillerTest, FullWaitReturnsTrueAndWakeUpFalse) {
  QVSleepKiller k;
  EXPECT_TRUE(k.wait_for(std::chrono::microseconds(2000)));
  // A wake-up that comes before the wait has begun is forgotten, and a loaded machine may begin
  // it late: the waker repeats until the wait has ended.
  std::atomic<bool> returned{false};
  std::thread waker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    while (!returned.load()) {
      k.wakeUp();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(k.wait_for(std::chrono::seconds(5)));
  returned = true;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  waker.join();
}

TEST(QVSleepKillerTest, EarlierWakeUpIsForgottenButStopIsNot) {
  QVSleepKiller k;
  k.wakeUp();
  EXPECT_TRUE(k.wait_for(std::chrono::microseconds(5000))) << "a wake-up before the wait is lost";
  std::atomic<bool> stop{true};
  EXPECT_FALSE(k.wait_for(std::chrono::seconds(5), &stop)) << "a stop request is never lost";
}

}  // namespace

namespace {

TEST(QVSleepKillerTest, TryWakeUpNeverBlocksOnAHeldLock) {
  QVSleepKiller k;
  {
    std::lock_guard<std::mutex> held(k.lockForTests());
    std::atomic<bool> result{true};
    std::thread audio([&] { result = k.tryWakeUp(); });
    audio.join();  // returns although the lock is held
    EXPECT_FALSE(result.load());
  }
  std::atomic<bool> returned{false};
  std::thread waker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    while (!returned.load()) {  // until one try lands while the wait is on (see above)
      k.tryWakeUp();
      std::this_thread::yield();
    }
  });
  EXPECT_FALSE(k.wait_for(std::chrono::seconds(5))) << "a try that gets the lock wakes the waiter";
  returned = true;
  waker.join();
}

}  // namespace
