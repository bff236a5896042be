#include "database/QVTextArena.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "common/QVHugeBlocks.h"
#include "platform/system/PlatformMemory.h"

namespace {

// Pieces keep their bytes while others come and go, and a block returns once all its pieces
// have been released, except the one being carved from.
TEST(QVTextArenaTest, PiecesStayPutAndEmptiedBlocksGoBack) {
  QVTextArena arena;
  constexpr size_t kPiece = 1000;
  std::vector<char*> pieces;
  std::set<uintptr_t> blocks;
  for (int i = 0; i < 5000; ++i) {  // some 2.5 huge pages' worth
    char* piece = arena.allocate(kPiece);
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(piece) % alignof(std::max_align_t), 0u);
    std::memset(piece, i & 0x7F, kPiece);
    pieces.push_back(piece);
    blocks.insert(reinterpret_cast<uintptr_t>(piece) / platform::kHugePageBytes);
  }
  EXPECT_EQ(blocks.size(), 3u);
  for (size_t i = 0; i < pieces.size(); i += 97) {
    EXPECT_EQ(pieces[i][0], static_cast<char>(i & 0x7F));
    EXPECT_EQ(pieces[i][kPiece - 1], static_cast<char>(i & 0x7F));
  }
  size_t const keptBefore = hugeblocks::keptBytes();
  uintptr_t const first = reinterpret_cast<uintptr_t>(pieces[0]) / platform::kHugePageBytes;
  for (char* piece : pieces) {
    if (reinterpret_cast<uintptr_t>(piece) / platform::kHugePageBytes == first) arena.release(piece);
  }
  EXPECT_GE(hugeblocks::keptBytes(), keptBefore + platform::kHugePageBytes) << "the emptied block went back";
  char* big = arena.allocate(3 * platform::kHugePageBytes);  // a block of its own
  ASSERT_NE(big, nullptr);
  std::memset(big, 1, 3 * platform::kHugePageBytes);
  arena.release(big);
}

}  // namespace
