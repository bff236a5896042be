// QVSeqlock<T>: one writer publishes a value that any number of readers copy without waiting
// on the writer and without ever seeing half of one value and half of another. The writer is
// never held up: a reader that overlapped a write simply copies again. The audio thread uses
// it to publish what it owns (a deck's state after each callback) to the GUI threads.
//
// Every byte crosses as part of a relaxed atomic word, ordered by the sequence number, so the
// sharing is defined and a thread sanitizer sees it as such. T must be trivially copyable.
// One writer at a time: the caller makes sure of that (the owning thread writes). Neither side
// locks or allocates; a reader spins only while a write of a few hundred bytes is under way.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

template <typename T>
class QVSeqlock {
  static_assert(std::is_trivially_copyable_v<T>, "published values are copied word by word");

 public:
  QVSeqlock() : QVSeqlock(T{}) {}
  explicit QVSeqlock(T const& initial) { write(initial); }
  QVSeqlock(QVSeqlock const&) = delete;
  QVSeqlock& operator=(QVSeqlock const&) = delete;

  void write(T const& value) {
    Words words{};
    std::memcpy(words.data(), &value, sizeof(T));
    uint64_t const sequence = sequence_.load(std::memory_order_relaxed);
    sequence_.store(sequence + 1, std::memory_order_relaxed);  // odd: a write is under way
    std::atomic_thread_fence(std::memory_order_release);
    for (size_t i = 0; i < kWords; ++i) words_[i].store(words[i], std::memory_order_relaxed);
    sequence_.store(sequence + 2, std::memory_order_release);
  }

  T read() const {
    Words words;
    for (;;) {
      uint64_t const before = sequence_.load(std::memory_order_acquire);
      if ((before & 1u) != 0) continue;
      for (size_t i = 0; i < kWords; ++i) words[i] = words_[i].load(std::memory_order_relaxed);
      std::atomic_thread_fence(std::memory_order_acquire);
      if (sequence_.load(std::memory_order_relaxed) == before) break;
    }
    T value;
    std::memcpy(static_cast<void*>(&value), words.data(), sizeof(T));
    return value;
  }

  // How many writes so far: a reader can tell whether anything was published since it looked.
  uint64_t writes() const { return sequence_.load(std::memory_order_acquire) / 2; }

 private:
  static constexpr size_t kWords = (sizeof(T) + sizeof(uint64_t) - 1) / sizeof(uint64_t);
  using Words = std::array<uint64_t, kWords>;

  std::atomic<uint64_t> sequence_{0};
  std::array<std::atomic<uint64_t>, kWords> words_{};
};
