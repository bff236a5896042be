// Blocks of huge pages for the library's large arrays, and the blocks freed lately kept for
// reuse. Memory a process touches for the first time costs a page fault for every page, and on
// a virtual machine that is tens of microseconds even for a huge page's worth of small ones
// that the host must supply: a search that fills a list of 100 000 rows in fresh memory spent
// most of its time so. A block given back is kept (up to kKeptBytes in all) and handed to the
// next array that fits in it, whose memory is then already the process's: the search index's
// build, say, leaves its blocks to the searches that follow it.
//
// Any thread; a block is given back once, by any thread.
#pragma once

#include <cstddef>

namespace hugeblocks {

constexpr size_t kKeptBytes = size_t{32} << 20;

// At least `bytes`, aligned to a huge page, not zeroed when kept memory is reused; nullptr
// when the system has no memory for it.
void* take(size_t bytes);
void giveBack(void* block);

// For tests: bytes kept for reuse now.
size_t keptBytes();

}  // namespace hugeblocks
