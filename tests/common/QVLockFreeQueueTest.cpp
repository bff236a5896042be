#include "common/QVLockFreeQueue.h"

#include <gtest/gtest.h>

#include "common/RealtimeCheck.h"
#include "tests/support/Sanitizers.h"

#include <thread>
#include <vector>

namespace {

TEST(QVLockFreeQueueTest, OneProducerKeepsItsOrder) {
  QVLockFreeQueue<int> q;
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(q.push(i));
  int v = -1;
  for (int i = 0; i < 1000; ++i) {
    ASSERT_TRUE(q.try_dequeue(v));
    EXPECT_EQ(v, i);
  }
  EXPECT_FALSE(q.try_dequeue(v));
}

TEST(QVLockFreeQueueTest, ManyProducersLoseNothingAndKeepPerProducerOrder) {
  constexpr int kProducers = 8;
  constexpr int kItems = 20000;
  QVLockFreeQueue<std::pair<int, int>> q;
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p)
    producers.emplace_back([&, p] {
      for (int i = 0; i < kItems; ++i) q.push({p, i});
    });
  std::vector<int> next(kProducers, 0);
  int received = 0;
  bool ordered = true;
  std::thread consumer([&] {
    std::pair<int, int> item;
    while (received < kProducers * kItems) {
      if (q.try_dequeue(item)) {
        ordered = ordered && item.second == next[item.first];
        next[item.first] = item.second + 1;
        ++received;
      }
    }
  });
  for (auto& t : producers) t.join();
  consumer.join();
  EXPECT_EQ(received, kProducers * kItems);
  EXPECT_TRUE(ordered);
}

struct Canary {
  int value = 7;
};

TEST(QVLockFreeQueueTest, DestructionDiscardsPointersWithoutTouchingThem) {
  Canary canaries[3];
  {
    QVLockFreeQueue<Canary*> q;
    for (auto& c : canaries) q.push(&c);
  }
  for (auto& c : canaries) EXPECT_EQ(c.value, 7);
}

}  // namespace

TEST(QVLockFreeQueueTest, TryPushRefusesWhenFullInsteadOfAllocating) {
  QVLockFreeQueue<int> q;
  int v = -1;
  ASSERT_TRUE(q.try_push(-1));  // this thread's producer slot
  ASSERT_TRUE(q.try_dequeue(v));
  rtcheck::resetViolations();
  int accepted = 0;
  {
    rtcheck::ScopedAudioCallback callback;
    while (accepted < 100000 && q.try_push(accepted)) ++accepted;
  }
  EXPECT_EQ(rtcheck::violationCount(), 0u) << rtcheck::firstViolation();
  EXPECT_GE(accepted, 32);
  EXPECT_LT(accepted, 100000) << "the room made at construction is bounded";
  {
    rtcheck::ScopedAudioCallback callback;
    q.push(accepted);
  }
  // The queue allocates through malloc, which the hook sees only outside a sanitizer.
  if (!sanitizers::kActive) {
    EXPECT_STREQ(rtcheck::firstViolation(), "allocation") << "push grows the queue";
  }
  rtcheck::resetViolations();
  for (int i = 0; i <= accepted; ++i) {
    ASSERT_TRUE(q.try_dequeue(v));
    EXPECT_EQ(v, i);
  }
}
