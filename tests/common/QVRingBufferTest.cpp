/*
 * Checks a fixed-capacity byte ring: whole blocks go in and come out, or are refused. The tests
 * build their own rings and hand the suite's bool parameter to the constructor, so the same bodies
 * run with and without locking. Inputs follow known byte patterns, so a lost, repeated or
 * reordered byte shows up as a wrong value.
 */
#include "common/QVRingBuffer.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <numeric>
#include <thread>
#include <vector>

namespace {

// The cast wraps modulo 256, so a running total can be passed as first: sequence(3, 255) gives
// 255, 0, 1.
std::vector<unsigned char> sequence(int n, int first = 0) {
  std::vector<unsigned char> v(n);
  for (int i = 0; i < n; ++i) v[i] = static_cast<unsigned char>(first + i);
  return v;
}

class QVRingBufferTest : public testing::TestWithParam<bool> {};

TEST_P(QVRingBufferTest, PutOfExactlyTheFreeSpaceFillsItAndOneMoreByteIsRefused) {
  QVRingBuffer ring(16, GetParam());
  auto bytes = sequence(17, 1);
  EXPECT_FALSE(ring.putBlock(bytes.data(), 17));
  EXPECT_EQ(ring.getUsed(), 0);
  ASSERT_TRUE(ring.putBlock(bytes.data(), 10));
  EXPECT_FALSE(ring.putBlock(bytes.data(), 7));
  ASSERT_TRUE(ring.putBlock(bytes.data() + 10, 6));
  EXPECT_EQ(ring.getUsed(), 16);
  EXPECT_FALSE(ring.putBlock(bytes.data(), 1));

  std::vector<unsigned char> out(16);
  ASSERT_TRUE(ring.getBlock(out.data(), 16, -1));
  EXPECT_EQ(out, sequence(16, 1)) << "a refused put must write nothing";
}

TEST_P(QVRingBufferTest, BlocksCrossingTheEndComeOutInOrder) {
  QVRingBuffer ring(10, GetParam());
  std::vector<unsigned char> out(10);
  int next = 0;
  // Block sizes chosen so that puts and takes straddle the end at every offset.
  for (int round = 0; round < 40; ++round) {
    // 7 and 9 share no factor, so the lengths run through 1, 8, 6, 4, 2, 9, 7, 5, 3 and repeat;
    // none exceeds the 10 bytes free at the start of a round.
    int const len = 1 + (round * 7) % 9;
    auto in = sequence(len, next);
    ASSERT_TRUE(ring.putBlock(in.data(), len));
    ASSERT_TRUE(ring.getBlock(out.data(), len, -1));
    ASSERT_EQ(std::vector<unsigned char>(out.begin(), out.begin() + len), in) << "round " << round;
    next += len;
  }
  EXPECT_EQ(ring.getUsed(), 0);
}

TEST_P(QVRingBufferTest, RefusedTakesLeaveTheRingAsItWasAndPadWhenAsked) {
  QVRingBuffer ring(32, GetParam());
  auto in = sequence(8, 100);
  ASSERT_TRUE(ring.putBlock(in.data(), 8));

  // Four bytes more than the largest padTo, so a write past the padding would disturb the 0xAA
  // fill.
  std::array<unsigned char, 20> out;
  struct Case {
    int length;
    int padTo;
    int zeroedBytes;
  };
  // Nine bytes are one more than stored, and lengths of 0 and below are refused as well. A padTo
  // of 16 zeroes 16 bytes even on refusal, while -1 leaves the destination alone.
  for (Case c : {Case{9, -1, 0}, Case{9, 16, 16}, Case{0, 16, 16}, Case{-4, -1, 0}}) {
    out.fill(0xAA);
    EXPECT_FALSE(ring.getBlock(out.data(), c.length, c.padTo)) << c.length;
    for (int i = 0; i < 20; ++i)
      EXPECT_EQ(out[i], i < c.zeroedBytes ? 0 : 0xAA) << "length " << c.length << " byte " << i;
    EXPECT_EQ(ring.getUsed(), 8);
  }

  out.fill(0xAA);
  ASSERT_TRUE(ring.getBlock(out.data(), 8, 16));
  for (int i = 0; i < 20; ++i) EXPECT_EQ(out[i], i < 8 ? 100 + i : i < 16 ? 0 : 0xAA) << i;
}

TEST_P(QVRingBufferTest, TakeWithoutDestinationDiscards) {
  QVRingBuffer ring(16, GetParam());
  auto in = sequence(12);
  ASSERT_TRUE(ring.putBlock(in.data(), 12));
  ASSERT_TRUE(ring.getBlock(nullptr, 5, -1));
  std::vector<unsigned char> out(7);
  ASSERT_TRUE(ring.getBlock(out.data(), 7, -1));
  EXPECT_EQ(out, sequence(7, 5));
}

TEST_P(QVRingBufferTest, OverlappingTakesAdvanceOnlyByTheirStep) {
  QVRingBuffer ring(8192, GetParam());
  std::vector<unsigned char> in(8192);
  // Each 1024-byte stretch has its own base with a cycle of 7 inside it, so a window shifted by a
  // few bytes or by a whole step differs: byte 1024 holds 16 + 2 = 18.
  for (int i = 0; i < 8192; ++i) in[i] = static_cast<unsigned char>(i / 1024 * 16 + i % 7);
  ASSERT_TRUE(ring.putBlock(in.data(), 8192));

  std::vector<unsigned char> out(4096);
  // The fifth take still finds exactly 4096 bytes, 8192 - 4 * 1024, and leaves 3072.
  for (int take = 0; take < 5; ++take) {
    ASSERT_TRUE(ring.getBlockOverlap(out.data(), 4096, 1024)) << take;
    EXPECT_TRUE(std::equal(out.begin(), out.end(), in.begin() + take * 1024)) << take;
    EXPECT_EQ(ring.getUsed(), 8192 - (take + 1) * 1024);
  }
  // 3072 bytes remain: a full window is no longer there.
  EXPECT_FALSE(ring.getBlockOverlap(out.data(), 4096, 1024));
  EXPECT_EQ(ring.getUsed(), 3072);
}

TEST_P(QVRingBufferTest, OverlapTakesRefuseAdvancesOutsideTheStoredBytes) {
  QVRingBuffer ring(64, GetParam());
  auto in = sequence(40);
  ASSERT_TRUE(ring.putBlock(in.data(), 40));
  std::vector<unsigned char> out(64);
  EXPECT_FALSE(ring.getBlockOverlap(out.data(), 16, -1));
  EXPECT_FALSE(ring.getBlockOverlap(out.data(), 16, 41));
  EXPECT_FALSE(ring.getBlockOverlap(out.data(), -3, 4));
  EXPECT_EQ(ring.getUsed(), 40);
  // The free space stays consistent: exactly 24 bytes still fit.
  EXPECT_FALSE(ring.putBlock(in.data(), 25));
  EXPECT_TRUE(ring.putBlock(in.data(), 24));
  // The advance may exceed the window: 16 bytes are copied, 40 of the 64 stored are dropped, and
  // 24 remain.
  EXPECT_TRUE(ring.getBlockOverlap(out.data(), 16, 40));
  EXPECT_EQ(ring.getUsed(), 24);
}

TEST_P(QVRingBufferTest, ClearEmptiesAFullRing) {
  QVRingBuffer ring(16, GetParam());
  auto in = sequence(16);
  ASSERT_TRUE(ring.putBlock(in.data(), 16));
  ring.clear();
  EXPECT_EQ(ring.getUsed(), 0);
  EXPECT_FALSE(ring.getBlock(nullptr, 1, -1));
  EXPECT_TRUE(ring.putBlock(in.data(), 16));
}

// A numbered stream through the ring with uneven block sizes on both sides; run under
// ThreadSanitizer this also checks the unlocked ring's one-producer/one-consumer hand-over.
TEST_P(QVRingBufferTest, ProducerAndConsumerThreadsMoveAStreamIntact) {
  constexpr int kTotal = 1 << 20;
  QVRingBuffer ring(4093, GetParam());
  std::thread producer([&] {
    unsigned char block[700];
    int sent = 0;
    for (int round = 0; sent < kTotal; ++round) {
      int const len = std::min(1 + (round * 131) % 700, kTotal - sent);
      // The value comes from the position in the stream; the / 256 term keeps it from repeating
      // every 256 bytes, so position 0 holds 0 and position 256 holds 1.
      for (int i = 0; i < len; ++i) block[i] = static_cast<unsigned char>((sent + i) * 7 + (sent + i) / 256);
      while (!ring.putBlock(block, len)) std::this_thread::yield();
      sent += len;
    }
  });
  unsigned char block[500];
  int received = 0;
  // Counted rather than asserted in the loop: a fatal assertion would return while the producer is
  // still joinable, and destroying such a std::thread ends the process.
  int mismatches = 0;
  for (int round = 0; received < kTotal; ++round) {
    int const len = std::min(1 + (round * 37) % 500, kTotal - received);
    if (!ring.getBlock(block, len, -1)) {
      std::this_thread::yield();
      // round still advances here, so the next attempt asks for another length, while the producer
      // keeps retrying the same block.
      continue;
    }
    for (int i = 0; i < len; ++i)
      mismatches += block[i] != static_cast<unsigned char>((received + i) * 7 + (received + i) / 256);
    received += len;
  }
  producer.join();
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(ring.getUsed(), 0);
}

INSTANTIATE_TEST_SUITE_P(LockedAndUnlocked, QVRingBufferTest, testing::Bool(),
                         [](testing::TestParamInfo<bool> const& info) {
                           return info.param ? "Locked" : "Unlocked";
                         });

}  // namespace
