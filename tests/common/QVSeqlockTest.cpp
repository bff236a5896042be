#include "common/QVSeqlock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "common/RealtimeCheck.h"

namespace {

// Every field of a published value holds the same count: a torn read would mix two counts.
struct Published {
  int64_t count = 0;
  double asDouble = 0.0;
  int32_t asInt = 0;
  bool odd = false;
  char tail[37] = {};  // an odd size: the last word is partly padding
};

Published publishedFor(int64_t n) {
  Published p;
  p.count = n;
  p.asDouble = double(n);
  p.asInt = int32_t(n);
  p.odd = (n & 1) != 0;
  for (char& c : p.tail) c = char(n & 0x7f);
  return p;
}

bool whole(Published const& p) {
  if (p.asDouble != double(p.count) || p.asInt != int32_t(p.count) || p.odd != ((p.count & 1) != 0)) return false;
  for (char c : p.tail)
    if (c != char(p.count & 0x7f)) return false;
  return true;
}

}  // namespace

TEST(QVSeqlockTest, ReadsGiveTheLastValueWritten) {
  QVSeqlock<Published> lock(publishedFor(3));
  EXPECT_EQ(lock.read().count, 3);
  EXPECT_EQ(lock.writes(), 1u);
  lock.write(publishedFor(41));
  Published const p = lock.read();
  EXPECT_EQ(p.count, 41);
  EXPECT_TRUE(whole(p));
  EXPECT_EQ(lock.writes(), 2u);
}

// One writer as fast as it can, three readers: every read is one whole value, and a reader
// never sees the count go back.
TEST(QVSeqlockTest, ReadersNeverSeeATornOrOlderValue) {
  QVSeqlock<Published> lock;
  constexpr int64_t kWrites = 200000;
  std::atomic<bool> done{false};
  std::atomic<int> torn{0}, backwards{0};
  std::atomic<long> reads{0};
  std::atomic<int> started{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      int64_t last = 0;
      ++started;
      do {
        Published const p = lock.read();
        if (!whole(p)) ++torn;
        if (p.count < last) ++backwards;
        last = p.count;
        ++reads;
      } while (!done.load());
    });
  }
  // The writes take a few milliseconds: they start once the readers run, or none would overlap.
  while (started.load() < 3) std::this_thread::yield();
  for (int64_t n = 1; n <= kWrites; ++n) lock.write(publishedFor(n));
  done = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(backwards.load(), 0);
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(lock.read().count, kWrites);
}

TEST(QVSeqlockTest, NeitherSideLocksOrAllocates) {
  QVSeqlock<Published> lock;
  rtcheck::resetViolations();
  {
    rtcheck::ScopedAudioCallback callback;
    lock.write(publishedFor(7));
    EXPECT_EQ(lock.read().count, 7);
  }
  EXPECT_EQ(rtcheck::violationCount(), 0u) << rtcheck::firstViolation();
}
