/*
 * Tests a ring of frame buffers that a decoding thread fills while another thread reads. An entry
 * is taken with beginWrite, filled, and given its time stamp by publish; a reader picks one with
 * nearest, locks it with beginRead and lets it go with endRead. The first tests walk through these
 * steps on one thread, and the last runs both sides at once.
 */
#include "gui_nodes/video/QVVideoFrameRing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

constexpr std::size_t kFrameBytes = 64 * 36 * 4;

TEST(QVVideoFrameRingTest, NearestCountsOnlyPublishedEntriesCloserThanAnHour) {
  QVVideoFrameRing ring;
  ASSERT_TRUE(ring.allocate(4, kFrameBytes));
  double pts = 0;
  EXPECT_EQ(ring.nearest(0.0, pts), -1);
  // Entries 0 to 2 get the stamps 10, 11 and 12; entry 3 stays unpublished.
  for (int i : {0, 1, 2}) {
    ASSERT_NE(ring.beginWrite(i), nullptr);
    ring.publish(i, 10.0 + i);
  }
  EXPECT_EQ(ring.nearest(11.4, pts), 1);
  EXPECT_EQ(pts, 11.0);
  // 3611 is 3599 s from the last stamp, just inside the limit.
  EXPECT_EQ(ring.nearest(3611.0, pts), 2);
  EXPECT_EQ(ring.nearest(3612.0, pts), -1) << "3600 s or more away";
  double smallest = 0, largest = 0;
  ASSERT_TRUE(ring.range(smallest, largest));
  EXPECT_EQ(smallest, 10.0);
  EXPECT_EQ(largest, 12.0);
  // The distance may equal the tolerance: 13 - 12 is exactly 1.
  EXPECT_TRUE(ring.hasFrameWithin(13.0, 1.0));
  EXPECT_FALSE(ring.hasFrameWithin(13.1, 1.0));

  // Clearing drops the stamps but keeps the buffers.
  ring.clear();
  EXPECT_FALSE(ring.range(smallest, largest));
  EXPECT_EQ(ring.allocatedBytes(), 4 * kFrameBytes);
}

TEST(QVVideoFrameRingTest, TheFrameDueAndLaterOnesAreNeeded) {
  QVVideoFrameRing ring;
  ASSERT_TRUE(ring.allocate(5, kFrameBytes));
  double const stamps[] = {1.0, 1.04, 1.08, 1.12};
  for (int i = 0; i < 4; ++i) {
    ring.beginWrite(i);
    ring.publish(i, stamps[i]);
  }
  struct Case {
    double position;
    bool needed[5];
  };
  // The frame due is the last one stamped at or before the position, so a stamp equal to it
  // counts.
  Case const cases[] = {
      {1.05, {false, true, true, true, false}},  // 1.04 is due, the empty entry never needed
      {1.04, {false, true, true, true, false}},
      {0.5, {true, true, true, true, false}},   // all ahead
      {2.0, {false, false, false, true, false}},  // only the last one is still shown
  };
  for (Case const& c : cases)
    for (int i = 0; i < 5; ++i) EXPECT_EQ(ring.isNeeded(i, c.position), c.needed[i]) << c.position << " " << i;
}

TEST(QVVideoFrameRingTest, TheEntryBeingUploadedIsSkippedByTheWriterAndAStaleReadIsRefused) {
  QVVideoFrameRing ring;
  ASSERT_TRUE(ring.allocate(2, kFrameBytes));
  ring.beginWrite(0);
  ring.publish(0, 1.0);
  ASSERT_NE(ring.beginRead(0, 1.0), nullptr);
  EXPECT_EQ(ring.beginWrite(0), nullptr) << "in upload";
  EXPECT_NE(ring.beginWrite(1), nullptr);
  ring.endRead();
  EXPECT_NE(ring.beginWrite(0), nullptr);
  // beginWrite alone withdraws the old stamp; no new publish is needed for the refusal.
  EXPECT_EQ(ring.beginRead(0, 1.0), nullptr) << "rewritten since it was chosen";
}

// A writer filling whole frames as fast as it can and a reader checking that every frame it
// takes is whole: a frame overwritten during its read would mix two fills.
TEST(QVVideoFrameRingTest, AReaderNeverSeesAFrameBeingRewritten) {
  QVVideoFrameRing ring;
  constexpr int kEntries = 3;  // few entries, so the writer comes round to the read one often
  ASSERT_TRUE(ring.allocate(kEntries, kFrameBytes));
  std::atomic<bool> stop{false};
  std::atomic<long> written{0};
  std::thread writer([&] {
    int index = 0;
    for (long frame = 1; !stop.load(); ++frame) {
      index = (index + 1) % kEntries;
      uint8_t* pixels = ring.beginWrite(index);
      // A refused frame number is skipped, and the next round tries the next entry.
      if (pixels == nullptr) continue;
      // Every byte carries the low byte of the frame number, which is also the stamp, so the
      // reader can work out what to expect.
      std::memset(pixels, static_cast<int>(frame & 0xFF), kFrameBytes);
      ring.publish(index, static_cast<double>(frame));
      written.store(frame);
    }
  });
  long reads = 0;
  long torn = 0;
  auto const end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  while (std::chrono::steady_clock::now() < end) {
    double pts = 0;
    int const index = ring.nearest(static_cast<double>(written.load()), pts);
    if (index < 0) continue;
    // The writer may have retaken the entry since nearest chose it; the reader then simply chooses
    // again.
    uint8_t const* pixels = ring.beginRead(index, pts);
    if (pixels == nullptr) continue;
    auto const expected = static_cast<uint8_t>(static_cast<long>(pts) & 0xFF);
    // Steps of 97 through 9216 bytes give 96 samples, from the first byte to the last, 9215.
    for (std::size_t i = 0; i < kFrameBytes; i += 97) {
      if (pixels[i] != expected) {
        ++torn;
        break;
      }
    }
    ring.endRead();
    ++reads;
  }
  stop.store(true);
  writer.join();
  // Without a single read the check for torn frames would pass without proving anything.
  EXPECT_GT(reads, 0);
  EXPECT_EQ(torn, 0) << "of " << reads << " reads";
}

}  // namespace
