#include "common/QVOrderedQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "common/RealtimeCheck.h"

namespace {

struct Item {
  int producer = -1;
  long order = -1;  // the place in the one stream, taken under the producers' lock
};

}  // namespace

// Four threads push in turns under one lock while a consumer marked as the audio callback
// takes items: they come out in the order of the lock, all of them, and taking neither locks
// nor allocates.
TEST(QVOrderedQueueTest, ProducersTakingTurnsMakeOneStreamInOrder) {
  QVOrderedQueue<Item> queue;
  std::mutex turns;
  long next = 0;
  constexpr int kProducers = 4;
  constexpr int kEach = 20000;
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&, p] {
      for (int i = 0; i < kEach; ++i) {
        std::lock_guard<std::mutex> guard(turns);
        ASSERT_TRUE(queue.push({p, next++}));
      }
    });
  }
  long expected = 0;
  bool ordered = true;
  rtcheck::resetViolations();
  while (expected < long(kProducers) * kEach) {
    Item item;
    bool taken;
    {
      rtcheck::ScopedAudioCallback callback;
      taken = queue.try_pop(item);
    }
    if (!taken) {
      std::this_thread::yield();
      continue;
    }
    ordered = ordered && item.order == expected;
    ++expected;
  }
  for (auto& t : producers) t.join();
  EXPECT_TRUE(ordered);
  Item left;
  EXPECT_FALSE(queue.try_pop(left));
  EXPECT_EQ(rtcheck::violationCount(), 0u) << rtcheck::firstViolation();
}

// Far more items than the room made at construction: the queue grows on the producer's side
// and drops nothing.
TEST(QVOrderedQueueTest, PushGrowsRatherThanDrops) {
  QVOrderedQueue<long> queue;
  long const many = 50 * long(QVOrderedQueue<long>::kInitialCapacity);
  for (long i = 0; i < many; ++i) ASSERT_TRUE(queue.push(i));
  long v = -1;
  for (long i = 0; i < many; ++i) {
    ASSERT_TRUE(queue.try_pop(v));
    ASSERT_EQ(v, i);
  }
  EXPECT_FALSE(queue.try_pop(v));
}
