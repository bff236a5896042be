#include "gui_nodes/QVArtworkHandover.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

std::unique_ptr<QVArtworkPixels> pixels(int width) {
  auto p = std::make_unique<QVArtworkPixels>();
  p->bytes = std::make_unique<unsigned char[]>(static_cast<size_t>(width) * 4);
  p->width = width;
  p->height = 1;
  return p;
}

TEST(QVArtworkHandoverTest, TheNewestOfferWinsAndIsTakenOnce) {
  QVArtworkHandover handover;
  EXPECT_EQ(handover.take(), nullptr);
  handover.offer(pixels(1));
  handover.offer(pixels(2));  // the first is freed, not lost
  auto taken = handover.take();
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken->width, 2);
  EXPECT_EQ(handover.take(), nullptr);
  handover.offer(pixels(3));
  handover.discard();
  EXPECT_EQ(handover.take(), nullptr);
  handover.offer(pixels(4));  // freed by the destructor
}

// Offers and discards on two threads while a third takes: each buffer has one owner, so the
// sanitizers see no leak, double free or race; and the last offer is the one left.
TEST(QVArtworkHandoverTest, HammeredFromThreads) {
  QVArtworkHandover handover;
  std::atomic<bool> done{false};
  std::atomic<int> takenCount{0};
  std::thread taker([&] {
    while (!done.load()) {
      if (auto p = handover.take()) {
        p->bytes[0] = 1;  // the taker owns it now
        takenCount.fetch_add(1);
      }
    }
  });
  std::thread discarder([&] {
    for (int i = 0; i < 5000; ++i) handover.discard();
  });
  for (int i = 0; i < 5000; ++i) handover.offer(pixels(1 + i % 8));
  discarder.join();
  handover.offer(pixels(99));
  done = true;
  taker.join();
  auto last = handover.take();
  if (last != nullptr) {
    EXPECT_EQ(last->width, 99);
  }
  EXPECT_GT(takenCount.load() + (last != nullptr ? 1 : 0), 0);
}

}  // namespace
