/*
 * Checks that forbidden work is counted and named when a thread marked as the audio callback does
 * it, and ignored elsewhere. A ScopedAudioCallback marks the current thread until its block ends.
 * The tests do the work inside such a block and read the violation count and the first name after
 * it. Those records outlive a test, so the fixture clears them on both sides of each one.
 */
#include "common/RealtimeCheck.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/QVCriticalSection.h"
#include "common/QVLogging.h"
#include "common/QVThread.h"
#include "tests/support/Sanitizers.h"

namespace {

class RealtimeCheckTest : public ::testing::Test {
 protected:
  void SetUp() override { rtcheck::resetViolations(); }
  void TearDown() override { rtcheck::resetViolations(); }
};

TEST_F(RealtimeCheckTest, TripsOnForbiddenCallsInsideTheCallbackOnly) {
  QVCriticalSection cs;
  std::mutex plainMutex;
  struct Case {
    char const* what;  // the first violation the call makes
    std::function<void()> run;
    bool interposed = false;  // seen through the test hook's interposition only
  };
  // Opaque to the optimiser, so that a malloc/free pair is not folded away.
  static void* volatile sink = nullptr;
  // Volatile, so that the compiler cannot see the text and replace the stdio calls with others.
  static char const* volatile text = "text";
  // Opened before any callback is marked, since fopen itself allocates. The raw pointer below is
  // borrowed, and the file closes when the test ends.
  std::unique_ptr<FILE, int (*)(FILE*)> devNullFile(std::fopen("/dev/null", "w"), &std::fclose);
  FILE* devNull = devNullFile.get();
  ASSERT_NE(devNull, nullptr);
  Case cases[] = {
      {"allocation", [] { auto p = std::make_unique<std::vector<int>>(64); sink = p.get(); }},
      {"allocation", [] { sink = std::malloc(100); std::free(sink); }, true},
      {"allocation", [] { sink = std::calloc(4, 100); std::free(sink); }, true},
      {"allocation", [] { sink = strdup("copied by the C library"); std::free(sink); }, true},
      {"lock", [&] { QVSharedLock l(cs); }},
      {"lock", [&] { QVExclusiveLock l(cs); }},
      {"lock", [&] { std::lock_guard<std::mutex> l(plainMutex); }, true},
      {"log", [] { QVLOG("from the callback"); }},
      {"stdio", [&] { std::fprintf(devNull, "%d", 1); }, true},
      {"stdio", [&] { std::fwrite(text, 1, 4, devNull); }, true},
      {"stdio", [&] { std::fputs(text, devNull); }, true},
      {"stdio", [&] { std::fputc(text[0], devNull); }, true},
  };
  for (Case const& c : cases) {
    // Sanitizers intercept the same C library calls themselves, so cases that rest on the hook's
    // interposition are left out under them.
    if (c.interposed && sanitizers::kActive) continue;
    c.run();  // outside the callback: allowed
    EXPECT_EQ(rtcheck::violationCount(), 0u) << c.what;
    {
      // The inner block ends the mark before the checks run, as the test framework may allocate on
      // its own.
      rtcheck::ScopedAudioCallback callback;
      c.run();
    }
    // At least one, because a single case can trip more than once: the vector case allocates the
    // object and then its 64 elements.
    EXPECT_GE(rtcheck::violationCount(), 1u) << c.what;
    EXPECT_STREQ(rtcheck::firstViolation(), c.what);
    // Without this the next case would still see this one's name as the first violation.
    rtcheck::resetViolations();
  }
}

TEST_F(RealtimeCheckTest, OnlyTheMarkedThreadCounts) {
  std::atomic<bool> go{false};
  std::atomic<bool> done{false};
  // Started before the mark, since creating a thread allocates. It waits for go, so its own
  // allocation falls inside the marked period of the main thread.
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
  // Built outside the callback for the same reason: starting a thread allocates.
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
  EXPECT_GE(rtcheck::violationCount(), 1u);
  // The wake-up must be reported under its own name before anything it does inside, such as taking
  // a lock.
  EXPECT_STREQ(rtcheck::firstViolation(), "blocking wake-up");
}

}  // namespace

#include "common/QVRingBuffer.h"

namespace {

TEST_F(RealtimeCheckTest, UnlockedRingIsSafeOnTheAudioThreadAndLockedIsNot) {
  // The second argument turns the locking on, the one difference between the two rings.
  QVRingBuffer unlocked(4096, false);
  QVRingBuffer locked(4096, true);
  float block[64] = {};
  {
    rtcheck::ScopedAudioCallback callback;
    // 256 bytes go into a 4096-byte ring and come out again, so it neither overflows nor runs dry.
    unlocked.putBlock(block, sizeof block);
    unlocked.getBlock(block, sizeof block, 0);
  }
  EXPECT_EQ(rtcheck::violationCount(), 0u) << rtcheck::lastViolation();
  {
    rtcheck::ScopedAudioCallback callback;
    locked.putBlock(block, sizeof block);
  }
  // Nothing is reset in between, so this also relies on the unlocked ring having left no
  // violation.
  EXPECT_STREQ(rtcheck::firstViolation(), "lock");
}

}  // namespace
