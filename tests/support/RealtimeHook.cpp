// Test builds interpose the allocator (C and C++), pthread_mutex_lock and the stdio writers, so
// that any of them used inside a marked audio callback counts as a real-time violation: a
// std::mutex, a malloc inside a C library or a printf is seen as well as our own locks.
// The C allocator forwards to glibc's own entry points, the rest to the next definition found
// by the dynamic linker.
//
// Under a sanitizer only the C++ operators are replaced: the sanitizer runtimes interpose the C
// allocator, the mutexes and stdio themselves, and a second interposer would hide what they
// track.
// The stdio entry points are defined here, so none may be an inline of the headers.
#undef _FORTIFY_SOURCE
#ifndef __NO_INLINE__
#define __NO_INLINE__ 1
#endif
#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "common/RealtimeCheck.h"
#include "tests/support/Sanitizers.h"

#ifndef VELMORANT_SANITIZED

extern "C" {
void* __libc_malloc(size_t size);
void __libc_free(void* p);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t align, size_t size);
}

namespace {

// The next definition of a symbol, looked up once. dlsym itself neither locks through the
// interposed pthread_mutex_lock nor prints, so the look-up cannot recurse.
template <typename Fn>
Fn next(std::atomic<Fn>& cache, char const* name) {
  Fn fn = cache.load(std::memory_order_acquire);
  if (fn == nullptr) {
    fn = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
    cache.store(fn, std::memory_order_release);
  }
  return fn;
}

using MutexLockFn = int (*)(pthread_mutex_t*);
using VfprintfFn = int (*)(FILE*, char const*, va_list);
using FwriteFn = size_t (*)(void const*, size_t, size_t, FILE*);
using FputsFn = int (*)(char const*, FILE*);
using FputcFn = int (*)(int, FILE*);

std::atomic<MutexLockFn> gMutexLock{nullptr};
std::atomic<VfprintfFn> gVfprintf{nullptr};
std::atomic<FwriteFn> gFwrite{nullptr};
std::atomic<FputsFn> gFputs{nullptr};
std::atomic<FputcFn> gFputc{nullptr};

// Resolved before main, while one thread runs; the lazy path covers calls made even earlier.
__attribute__((constructor(101))) void resolveNextDefinitions() {
  next(gMutexLock, "pthread_mutex_lock");
  next(gVfprintf, "vfprintf");
  next(gFwrite, "fwrite");
  next(gFputs, "fputs");
  next(gFputc, "fputc");
}

int printTo(FILE* stream, char const* format, va_list args) {
  rtcheck::noteForbiddenCall("stdio");
  return next(gVfprintf, "vfprintf")(stream, format, args);
}

int putTo(int c, FILE* stream) {
  rtcheck::noteForbiddenCall("stdio");
  return next(gFputc, "fputc")(c, stream);
}

}  // namespace

extern "C" {

void* malloc(size_t size) noexcept {
  rtcheck::noteForbiddenCall("allocation");
  return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) noexcept {
  rtcheck::noteForbiddenCall("allocation");
  return __libc_calloc(count, size);
}

void* realloc(void* p, size_t size) noexcept {
  rtcheck::noteForbiddenCall("allocation");
  return __libc_realloc(p, size);
}

void* memalign(size_t align, size_t size) noexcept {
  rtcheck::noteForbiddenCall("allocation");
  return __libc_memalign(align, size);
}

void* aligned_alloc(size_t align, size_t size) noexcept {
  rtcheck::noteForbiddenCall("allocation");
  return __libc_memalign(align, size);
}

int posix_memalign(void** out, size_t align, size_t size) noexcept {
  rtcheck::noteForbiddenCall("allocation");
  if (align < sizeof(void*) || (align & (align - 1)) != 0) return 22;  // EINVAL
  void* p = __libc_memalign(align, size);
  if (p == nullptr) return 12;  // ENOMEM
  *out = p;
  return 0;
}

void free(void* p) noexcept {
  if (p == nullptr) return;
  rtcheck::noteForbiddenCall("free");
  __libc_free(p);
}

int pthread_mutex_lock(pthread_mutex_t* mutex) noexcept {
  rtcheck::noteForbiddenCall("lock");
  return next(gMutexLock, "pthread_mutex_lock")(mutex);
}

int vfprintf(FILE* stream, char const* format, va_list args) { return printTo(stream, format, args); }
int vprintf(char const* format, va_list args) { return printTo(stdout, format, args); }

int fprintf(FILE* stream, char const* format, ...) {
  va_list args;
  va_start(args, format);
  int n = printTo(stream, format, args);
  va_end(args);
  return n;
}

int printf(char const* format, ...) {
  va_list args;
  va_start(args, format);
  int n = printTo(stdout, format, args);
  va_end(args);
  return n;
}

// The fortified forms a library built with _FORTIFY_SOURCE calls instead.
int __vfprintf_chk(FILE* stream, int, char const* format, va_list args) { return printTo(stream, format, args); }
int __vprintf_chk(int, char const* format, va_list args) { return printTo(stdout, format, args); }

int __fprintf_chk(FILE* stream, int, char const* format, ...) {
  va_list args;
  va_start(args, format);
  int n = printTo(stream, format, args);
  va_end(args);
  return n;
}

int __printf_chk(int, char const* format, ...) {
  va_list args;
  va_start(args, format);
  int n = printTo(stdout, format, args);
  va_end(args);
  return n;
}

size_t fwrite(void const* data, size_t size, size_t count, FILE* stream) {
  rtcheck::noteForbiddenCall("stdio");
  return next(gFwrite, "fwrite")(data, size, count, stream);
}

int fputs(char const* text, FILE* stream) {
  rtcheck::noteForbiddenCall("stdio");
  return next(gFputs, "fputs")(text, stream);
}

int puts(char const* text) {
  rtcheck::noteForbiddenCall("stdio");
  int n = next(gFputs, "fputs")(text, stdout);
  return n < 0 ? n : next(gFputc, "fputc")('\n', stdout);
}

int fputc(int c, FILE* stream) { return putTo(c, stream); }
int putc(int c, FILE* stream) { return putTo(c, stream); }
int putchar(int c) { return putTo(c, stdout); }

}  // extern "C"

#endif  // VELMORANT_SANITIZED

namespace {

// Under a sanitizer the C allocator is not interposed, so the C++ operators report for it.
#ifdef VELMORANT_SANITIZED
void noteCxxAllocation() { rtcheck::noteForbiddenCall("allocation"); }
void noteCxxFree() { rtcheck::noteForbiddenCall("free"); }
#else
void noteCxxAllocation() {}
void noteCxxFree() {}
#endif

void* allocate(std::size_t size) {
  noteCxxAllocation();
  if (size == 0) size = 1;
  void* p = std::malloc(size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void* allocateAligned(std::size_t size, std::align_val_t align) {
  noteCxxAllocation();
  std::size_t a = static_cast<std::size_t>(align);
  std::size_t rounded = (size + a - 1) / a * a;
  void* p = std::aligned_alloc(a, rounded == 0 ? a : rounded);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void release(void* p) {
  if (p == nullptr) return;
  noteCxxFree();
  std::free(p);
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t a) { return allocateAligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocateAligned(size, a); }
void* operator new(std::size_t size, std::nothrow_t const&) noexcept {
  try {
    return allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, std::nothrow_t const&) noexcept {
  try {
    return allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p); }
