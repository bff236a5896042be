// Preloaded into the compiler by CMakeLists.txt. GCC keeps its heap in anonymous mappings of
// 2 MB and more, which the kernel fills a 4 KB page at a time unless the process asks for huge
// pages (the usual setting, "madvise"): a compile of ours took about 130,000 page faults. This
// asks for them on every such mapping, and changes nothing the compiler reads or writes.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stddef.h>
#include <sys/mman.h>
#include <sys/types.h>

enum { kHugePageBytes = 2 << 20 };

typedef void* (*MmapFunction)(void*, size_t, int, int, int, off_t);
static MmapFunction systemMmap;

__attribute__((constructor)) static void findSystemMmap(void) {
  systemMmap = (MmapFunction)dlsym(RTLD_NEXT, "mmap");
}

void* mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset) {
  if (systemMmap == NULL) findSystemMmap();
  if (systemMmap == NULL) {
    errno = ENOSYS;
    return MAP_FAILED;
  }
  void* mapped = systemMmap(address, length, protection, flags, fd, offset);
  if (mapped != MAP_FAILED && (flags & MAP_ANONYMOUS) && length >= kHugePageBytes)
    madvise(mapped, length, MADV_HUGEPAGE);  // advice only: refused, the pages stay small
  return mapped;
}

void* mmap64(void* address, size_t length, int protection, int flags, int fd, off_t offset)
    __attribute__((alias("mmap")));
