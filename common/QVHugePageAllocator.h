// QVHugePageAllocator: the allocator of the library's large arrays (a list's rows, the search
// index, the text pool's table): an array of a megabyte or more lives in blocks of huge pages
// (common/QVHugeBlocks.h), reused from arrays freed before it where one fits, so that filling
// it costs few page faults or none; smaller ones come from the heap as usual. Such an array
// takes whole huge pages, up to twice its size, which is why small arrays do not.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

#include "common/QVHugeBlocks.h"

template <typename T>
class QVHugePageAllocator {
 public:
  using value_type = T;
  static constexpr size_t kHugeFromBytes = size_t{1} << 20;

  QVHugePageAllocator() noexcept = default;
  template <typename U>
  QVHugePageAllocator(QVHugePageAllocator<U> const&) noexcept {}  // NOLINT: rebinding, as allocators do

  T* allocate(size_t n) {
    size_t const bytes = n * sizeof(T);
    if (bytes < kHugeFromBytes) return static_cast<T*>(::operator new(bytes));
    void* block = hugeblocks::take(bytes);
    if (block == nullptr) throw std::bad_alloc();
    return static_cast<T*>(block);
  }
  void deallocate(T* p, size_t n) noexcept {
    size_t const bytes = n * sizeof(T);
    if (bytes < kHugeFromBytes)
      ::operator delete(p);
    else
      hugeblocks::giveBack(p);
  }

  template <typename U>
  bool operator==(QVHugePageAllocator<U> const&) const noexcept {
    return true;
  }
};

template <typename T>
using QVHugeVector = std::vector<T, QVHugePageAllocator<T>>;
