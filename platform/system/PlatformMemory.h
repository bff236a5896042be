// Large blocks of memory in huge pages. A page fault costs tens of microseconds on a virtual
// machine, more while other processes take them too, and an array of tens of megabytes touched
// a 4 KB page at a time takes thousands of them: the library's records and texts at start-up,
// the rows of a list of 100 000 tracks at a search. In 2 MB pages the same array takes a few.
// The kernel grants them where its setting allows ("always", or "madvise", the usual one);
// elsewhere the block is ordinary memory and works the same.
//
// Any thread; a block is freed by any thread, once.
#pragma once

#include <cstddef>

namespace platform {

constexpr size_t kHugePageBytes = size_t{2} << 20;

// The bytes a block of `bytes` really takes: whole huge pages.
constexpr size_t hugeBlockBytes(size_t bytes) { return (bytes + kHugePageBytes - 1) & ~(kHugePageBytes - 1); }

// A zeroed block of at least `bytes`, aligned to a huge page, which a forked child does not
// inherit (the process forks only to execute another program); nullptr when the system has no
// memory for it.
void* mapHugeBlock(size_t bytes);
// Gives back a block mapHugeBlock made, with the `bytes` it was asked for.
void unmapHugeBlock(void* block, size_t bytes);

// Asks the processor to bring the memory at `address` into its caches, ahead of a read that
// would otherwise wait for it. A hint only: any address, mapped or not, may be given. The
// compiler's own builtin is not used: it counts as doing nothing, and a loop of prefetches is
// removed whole as a loop without effect.
inline void prefetchForRead(void const* address) {
#if defined(__x86_64__) || defined(__i386__)
  asm volatile("prefetcht0 %0" : : "m"(*static_cast<char const*>(address)));
#else
  __builtin_prefetch(address);
#endif
}

}  // namespace platform
