// QVTextArena: the bytes of the text pool's texts and entries, carved from blocks of huge
// pages (common/QVHugeBlocks.h) rather than taken from the heap one text at a time: a library of 100 000 tracks holds a quarter of a million distinct texts, and reading
// it took that many heap allocations and thousands of page faults. A block goes back once
// every piece carved from it has been let go (the block being carved from excepted).
//
// Not thread-safe: the text pool's owner guards it as it guards the pool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class QVTextArena {
 public:
  QVTextArena() = default;
  ~QVTextArena();
  QVTextArena(QVTextArena const&) = delete;
  QVTextArena& operator=(QVTextArena const&) = delete;

  // At least `bytes` that stay where they are until released; aligned for any object. Null
  // when the system has no memory left.
  char* allocate(size_t bytes);
  void release(char* piece);

 private:
  struct Block {
    size_t bytes;   // what may be carved, header included
    uint32_t live;  // pieces not yet released
  };
  static constexpr size_t kAlign = alignof(std::max_align_t);
  static constexpr size_t kHeaderBytes = (sizeof(Block) + kAlign - 1) & ~(kAlign - 1);

  static Block* blockOf(char* piece);
  Block* newBlock(size_t bytes);
  void freeBlock(Block* block);

  Block* current_ = nullptr;
  size_t used_ = 0;  // of current_, header included
  std::vector<Block*> blocks_;
};
