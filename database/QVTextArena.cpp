#include "database/QVTextArena.h"

#include <algorithm>

#include "common/QVHugeBlocks.h"
#include "platform/system/PlatformMemory.h"

namespace {
// Pieces larger than this get a block of their own, so that a block's room is not wasted.
constexpr size_t kLargestSharedPiece = platform::kHugePageBytes / 8;
}  // namespace

QVTextArena::~QVTextArena() {
  for (Block* block : blocks_) hugeblocks::giveBack(block);
}

// Every block is aligned to a huge page and a piece lies in its first huge page (a piece of a
// block of its own starts right after the header), so the block of a piece is found by masking.
QVTextArena::Block* QVTextArena::blockOf(char* piece) {
  auto const address = reinterpret_cast<uintptr_t>(piece);
  return reinterpret_cast<Block*>(address & ~(uintptr_t{platform::kHugePageBytes} - 1));
}

QVTextArena::Block* QVTextArena::newBlock(size_t bytes) {
  void* memory = hugeblocks::take(bytes);
  if (memory == nullptr) return nullptr;
  auto* block = new (memory) Block{platform::hugeBlockBytes(bytes), 0};
  blocks_.push_back(block);
  return block;
}

void QVTextArena::freeBlock(Block* block) {
  auto at = std::find(blocks_.begin(), blocks_.end(), block);
  if (at != blocks_.end()) blocks_.erase(at);
  hugeblocks::giveBack(block);
}

char* QVTextArena::allocate(size_t bytes) {
  size_t const rounded = (std::max<size_t>(bytes, 1) + kAlign - 1) & ~(kAlign - 1);
  if (rounded > kLargestSharedPiece) {
    Block* own = newBlock(kHeaderBytes + rounded);
    if (own == nullptr) return nullptr;
    own->live = 1;
    return reinterpret_cast<char*>(own) + kHeaderBytes;
  }
  if (current_ == nullptr || used_ + rounded > current_->bytes) {
    Block* previous = current_;
    current_ = newBlock(platform::kHugePageBytes);
    used_ = kHeaderBytes;
    // The block given up may be empty already: it goes now, as it would have at its last release.
    if (previous != nullptr && previous->live == 0) freeBlock(previous);
    if (current_ == nullptr) return nullptr;
  }
  char* piece = reinterpret_cast<char*>(current_) + used_;
  used_ += rounded;
  ++current_->live;
  return piece;
}

void QVTextArena::release(char* piece) {
  if (piece == nullptr) return;
  Block* block = blockOf(piece);
  if (--block->live == 0 && block != current_) freeBlock(block);
}
