#include "platform/system/PlatformMemory.h"

#include <sys/mman.h>

#include <cstdint>

namespace platform {

void* mapHugeBlock(size_t bytes) {
  size_t const length = hugeBlockBytes(bytes);
  // One huge page more than asked, so that an aligned stretch lies inside; the ends outside it
  // go back at once.
  size_t const mapped = length + kHugePageBytes;
  void* const raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  auto const start = reinterpret_cast<uintptr_t>(raw);
  uintptr_t const aligned = (start + kHugePageBytes - 1) & ~(uintptr_t{kHugePageBytes} - 1);
  if (aligned > start) munmap(raw, aligned - start);
  uintptr_t const end = start + mapped;
  if (end > aligned + length) munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
  void* const block = reinterpret_cast<void*>(aligned);
  madvise(block, length, MADV_HUGEPAGE);  // advice only: refused, the pages stay small
  // Not in a forked child: a child the process forks only executes another program (the
  // toolkit's accessibility bridge starts the bus's launcher so at start-up, without a session
  // bus, while the library is being read). Inherited, every page of the block would be shared
  // until the child went, and each write to it after the fork a fault and a 4 KB copy: the
  // huge pages broken up, thousands of faults for the library's read.
  madvise(block, length, MADV_DONTFORK);
  return block;
}

void unmapHugeBlock(void* block, size_t bytes) {
  if (block != nullptr) munmap(block, hugeBlockBytes(bytes));
}

}  // namespace platform
