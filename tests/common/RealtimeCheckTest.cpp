#include "common/RealtimeCheck.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/QVCriticalSection.h"
#include "common/QVLogging.h"
#include "common/QVThread.h"

namespace {

class RealtimeCheckTest : public ::testing::Test {
 protected:
  void SetUp() override { rtcheck::resetViolations(); }
  void TearDown() override { rtcheck::resetViolations(); }
};

TEST_F(RealtimeCheckTest, TripsOnForbiddenCallsInsideTheCallbackOnly) {
  QVCriticalSection cs;
  struct Case {
    char const* what;
    void (*run)(QVCriticalSection&);
  };
  Case cases[] = {
      {"allocation", [](QVCriticalSection&) { auto p = std::make_unique<std::vector<int>>(64); (void)p; }},
      {"lock", [](QVCriticalSection& c) { QVSharedLock l(c); }},
      {"lock", [](QVCriticalSection& c) { QVExclusiveLock l(c); }},
      {"log", [](QVCriticalSection&) { QVLOG("from the callback"); }},
  };
  for (Case const& c : cases) {
    c.run(cs);  // outside the callback: allowed
    EXPECT_EQ(rtcheck::violationCount(), 0u) << c.what;
    {
      rtcheck::ScopedAudioCallback callback;
      c.run(cs);
    }
    EXPECT_GE(rtcheck::violationCount(), 1u) << c.what;
    EXPECT_STREQ(rtcheck::lastViolation(), c.what == std::string("allocation") ? "free" : c.what);
    rtcheck::resetViolations();
  }
}

TEST_F(RealtimeCheckTest, OnlyTheMarkedThreadCounts) {
  std::atomic<bool> go{false};
  std::atomic<bool> done{false};
  std::thread other([&] {
    while (!go) std::this_thread::yield();
    { std::vector<int> v(1000); }
    done = true;
  });
  {
    rtcheck::ScopedAudioCallback callback;
    EXPECT_TRUE(rtcheck::inAudioCallback());
    go = true;
    while (!done) std::this_thread::yield();  // the other thread allocates while this one is marked
  }
  other.join();
  EXPECT_FALSE(rtcheck::inAudioCallback());
  EXPECT_EQ(rtcheck::violationCount(), 0u);
}

bool idle(void*) { return true; }

TEST_F(RealtimeCheckTest, BlockingWakeUpTripsAndTryWakeUpDoesNot) {
  QVThread worker(&idle, nullptr, 0, 1000, "rt-wake");
  {
    rtcheck::ScopedAudioCallback callback;
    worker.tryWakeUpNow();
  }
  EXPECT_EQ(rtcheck::violationCount(), 0u);
  {
    rtcheck::ScopedAudioCallback callback;
    worker.wakeUpNow();
  }
  EXPECT_EQ(rtcheck::violationCount(), 1u);
  EXPECT_STREQ(rtcheck::lastViolation(), "blocking wake-up");
}

}  // namespace

#include "common/QVRingBuffer.h"

namespace {

TEST_F(RealtimeCheckTest, UnlockedRingIsSafeOnTheAudioThreadAndLockedIsNot) {
  QVRingBuffer unlocked(4096, false);
  QVRingBuffer locked(4096, true);
  float block[64] = {};
  {
    rtcheck::ScopedAudioCallback callback;
    unlocked.putBlock(block, sizeof block);
    unlocked.getBlock(block, sizeof block, 0);
  }
  EXPECT_EQ(rtcheck::violationCount(), 0u) << rtcheck::lastViolation();
  {
    rtcheck::ScopedAudioCallback callback;
    locked.putBlock(block, sizeof block);
  }
  EXPECT_STREQ(rtcheck::lastViolation(), "lock");
}

}  // namespace
