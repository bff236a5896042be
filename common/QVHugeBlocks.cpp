#include "common/QVHugeBlocks.h"

#include <map>
#include <mutex>
#include <unordered_map>

#include "platform/system/PlatformMemory.h"

namespace {

struct Blocks {
  std::mutex lock;
  std::unordered_map<void*, size_t> sizeOf;  // every block taken and not unmapped, kept ones too
  std::multimap<size_t, void*> kept;         // by size
  size_t keptBytes = 0;
};

// Never destroyed: arrays of statics may give blocks back while the process ends.
Blocks& blocks() {
  static auto* all = new Blocks();
  return *all;
}

}  // namespace

namespace hugeblocks {

void* take(size_t bytes) {
  size_t const wanted = platform::hugeBlockBytes(bytes);
  Blocks& b = blocks();
  {
    std::lock_guard<std::mutex> guard(b.lock);
    // The smallest kept block it fits in, as long as no more than half of that would lie idle.
    auto it = b.kept.lower_bound(wanted);
    if (it != b.kept.end() && it->first <= 2 * wanted) {
      void* block = it->second;
      b.keptBytes -= it->first;
      b.kept.erase(it);
      return block;
    }
  }
  void* block = platform::mapHugeBlock(wanted);
  if (block == nullptr) return nullptr;
  std::lock_guard<std::mutex> guard(b.lock);
  b.sizeOf[block] = wanted;
  return block;
}

void giveBack(void* block) {
  if (block == nullptr) return;
  Blocks& b = blocks();
  size_t size = 0;
  {
    std::lock_guard<std::mutex> guard(b.lock);
    auto it = b.sizeOf.find(block);
    if (it == b.sizeOf.end()) return;
    size = it->second;
    if (b.keptBytes + size <= kKeptBytes) {
      b.kept.emplace(size, block);
      b.keptBytes += size;
      return;
    }
    b.sizeOf.erase(it);
  }
  platform::unmapHugeBlock(block, size);
}

size_t keptBytes() {
  Blocks& b = blocks();
  std::lock_guard<std::mutex> guard(b.lock);
  return b.keptBytes;
}

}  // namespace hugeblocks
