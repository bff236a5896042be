#include "common/QVCriticalSection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(QVCriticalSectionTest, ExclusiveHoldersNeverOverlap) {
  QVCriticalSection cs;
  int counter = 0;  // guarded by cs; ThreadSanitizer checks the guarding
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        QVExclusiveLock lock(cs);
        ++counter;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 80000);
}

TEST(QVCriticalSectionTest, SharedHoldersRunTogetherAndExcludeWriters) {
  QVCriticalSection cs;
  std::atomic<int> readersInside{0};
  std::atomic<int> maxReaders{0};
  std::atomic<bool> writerSawReader{false};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t)
    readers.emplace_back([&] {
      QVSharedLock lock(cs);
      int now = ++readersInside;
      int seen = maxReaders.load();
      while (now > seen && !maxReaders.compare_exchange_weak(seen, now)) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      --readersInside;
    });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  {
    QVExclusiveLock lock(cs);
    if (readersInside.load() != 0) writerSawReader = true;
  }
  for (auto& t : readers) t.join();
  EXPECT_GT(maxReaders.load(), 1);
  EXPECT_FALSE(writerSawReader.load());
}

}  // namespace

// Taking a held lock again, shared included, is stopped at the call in test builds: a second
// shared take waits behind any writer queued after the first, which waits for the first.
TEST(QVCriticalSectionDeathTest, TakingAHeldLockAgainStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        QVCriticalSection cs;
        QVSharedLock outer(cs);
        QVSharedLock inner(cs);
      },
      "taken again");
  EXPECT_DEATH(
      {
        QVCriticalSection cs;
        QVExclusiveLock outer(cs);
        QVSharedLock inner(cs);
      },
      "taken again");
  // Different locks, and one lock taken again after it was left, are fine.
  QVCriticalSection a;
  QVCriticalSection b;
  {
    QVSharedLock first(a);
    QVExclusiveLock second(b);
  }
  QVExclusiveLock again(a);
}
