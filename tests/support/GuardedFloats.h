// A float array of an exact length with canaries on both sides, for the tests that drive code
// towards the ends of the arrays it is given. A plain build sees a stray write as a changed
// canary; under the address sanitizer the canaries are poisoned as well, so a stray read or
// write is reported where it happens.
#pragma once

#include <cstddef>
#include <vector>

#if defined(__has_include)
#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#endif
#endif
#ifndef ASAN_POISON_MEMORY_REGION
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

class GuardedFloats {
 public:
  static constexpr size_t GUARD_FLOATS = 64;
  static constexpr float CANARY = -7777.25f;

  explicit GuardedFloats(size_t count, float fill = 0.0f) : storage_(count + 2 * GUARD_FLOATS, CANARY), count_(count) {
    for (size_t i = 0; i < count; ++i) storage_[GUARD_FLOATS + i] = fill;
    poison(true);
  }
  ~GuardedFloats() { poison(false); }
  GuardedFloats(GuardedFloats const&) = delete;
  GuardedFloats& operator=(GuardedFloats const&) = delete;

  float* data() { return storage_.data() + GUARD_FLOATS; }
  const float* data() const { return storage_.data() + GUARD_FLOATS; }
  size_t size() const { return count_; }
  float& operator[](size_t i) { return data()[i]; }
  std::vector<float> values() const { return {data(), data() + count_}; }

  // True while no canary on either side has changed.
  bool intact() {
    poison(false);
    bool ok = true;
    for (size_t i = 0; i < GUARD_FLOATS; ++i)
      ok = ok && storage_[i] == CANARY && storage_[GUARD_FLOATS + count_ + i] == CANARY;
    poison(true);
    return ok;
  }

 private:
  void poison(bool on) {
    float* before = storage_.data();
    float* after = storage_.data() + GUARD_FLOATS + count_;
    if (on) {
      ASAN_POISON_MEMORY_REGION(before, GUARD_FLOATS * sizeof(float));
      ASAN_POISON_MEMORY_REGION(after, GUARD_FLOATS * sizeof(float));
    } else {
      ASAN_UNPOISON_MEMORY_REGION(before, GUARD_FLOATS * sizeof(float));
      ASAN_UNPOISON_MEMORY_REGION(after, GUARD_FLOATS * sizeof(float));
    }
  }

  std::vector<float> storage_;
  size_t count_;
};
