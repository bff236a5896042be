#include "common/QVSharedSlot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Every element of a published list holds the list's own number: a reader that got a list
// freed or half-replaced under it would see another number, or crash under a sanitizer.
std::shared_ptr<std::vector<int> const> listOf(int n) { return std::make_shared<std::vector<int> const>(64, n); }

bool allSame(std::vector<int> const& list) {
  for (int v : list)
    if (v != list.front()) return false;
  return !list.empty();
}

TEST(QVSharedSlotTest, ReadersKeepWhatTheyLoadedWhileAnotherThreadReplacesIt) {
  QVSharedSlot<std::vector<int> const> slot(listOf(0));
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::atomic<int> reads{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        std::shared_ptr<std::vector<int> const> held = slot.load();
        std::this_thread::yield();
        if (!allSame(*held)) torn.fetch_add(1);
        reads.fetch_add(1);
      }
    });
  }
  for (int n = 1; n < 5000 || reads.load() < 100; ++n) slot.store(listOf(n));
  stop = true;
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(torn.load(), 0);
}

TEST(QVSharedSlotTest, ExchangeHandsBackTheOldValueAndTheSlotLetsGoOfIt) {
  std::weak_ptr<std::vector<int> const> first;
  QVSharedSlot<std::vector<int> const> slot;
  EXPECT_EQ(slot.load(), nullptr);
  {
    auto one = listOf(1);
    first = one;
    slot.store(std::move(one));
  }
  std::shared_ptr<std::vector<int> const> old = slot.exchange(listOf(2));
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(old->front(), 1);
  EXPECT_EQ(slot.load()->front(), 2);
  old.reset();
  EXPECT_TRUE(first.expired());
}

}  // namespace
