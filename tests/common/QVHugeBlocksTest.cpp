#include "common/QVHugeBlocks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/QVHugePageAllocator.h"
#include "platform/system/PlatformMemory.h"

namespace {

constexpr size_t kMB = size_t{1} << 20;

// A block given back is handed to the next array that fits in it, not to one it would leave
// mostly idle, and never while it is in use.
TEST(QVHugeBlocksTest, GivenBackBlocksAreReusedWhereTheyFit) {
  void* a = hugeblocks::take(6 * kMB);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % platform::kHugePageBytes, 0u);
  std::memset(a, 0x5A, 6 * kMB);
  void* b = hugeblocks::take(6 * kMB);  // a is in use
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  hugeblocks::giveBack(a);
  void* small = hugeblocks::take(2 * kMB);  // would leave two thirds of a idle: a block of its own
  EXPECT_NE(small, a);
  void* large = hugeblocks::take(7 * kMB);  // does not fit in a
  EXPECT_NE(large, a);
  void* fits = hugeblocks::take(3 * kMB);
  EXPECT_EQ(fits, a);
  for (void* block : {b, small, large, fits}) hugeblocks::giveBack(block);
}

TEST(QVHugeBlocksTest, KeepsNoMoreThanItsLimit) {
  std::vector<void*> blocks;
  for (size_t kept = 0; kept <= hugeblocks::kKeptBytes; kept += 8 * kMB) blocks.push_back(hugeblocks::take(8 * kMB));
  for (void* block : blocks) hugeblocks::giveBack(block);
  EXPECT_LE(hugeblocks::keptBytes(), hugeblocks::kKeptBytes);
  EXPECT_GT(hugeblocks::keptBytes(), hugeblocks::kKeptBytes - 8 * kMB);
}

// Vectors of either size class keep their elements through growth and copies.
TEST(QVHugeBlocksTest, VectorsOfBothSizesHoldTheirElements) {
  QVHugeVector<int> ints;
  for (int i = 0; i < 1 << 20; ++i) ints.push_back(i);  // through the heap, then huge blocks
  QVHugeVector<int> copy = ints;
  ints.assign(10, 7);
  ASSERT_EQ(copy.size(), size_t{1} << 20);
  for (int i = 0; i < 1 << 20; i += 4099) EXPECT_EQ(copy[i], i);
  EXPECT_EQ(ints, QVHugeVector<int>(10, 7));
}

}  // namespace
