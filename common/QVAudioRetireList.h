// Deferred freeing for objects the audio callback may still hold: a decoded block a deck is
// dropping, a closing decoder, a replaced sample buffer. A control thread unpublishes the
// object (an atomic exchange), then retires it here; it is freed once two more callbacks have
// finished (the one that may have read the old pointer has ended by then), or at once when no
// device runs. The audio thread never calls this class: it neither frees nor locks.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

class QVAudioRetireList {
 public:
  using Deleter = void (*)(void*);

  static QVAudioRetireList& instance();

  template <typename T>
  void retire(T* object) {
    retireRaw(object, [](void* p) { delete static_cast<T*>(p); });
  }
  void retireRaw(void* object, Deleter deleter);

  // Frees everything that is safe to free now; returns how many were freed. Any control thread.
  size_t collect();
  size_t pending() const;

  // Callbacks that must end after an object is retired before it is freed.
  static constexpr uint64_t kCallbacksToWait = 2;

 private:
  struct Entry {
    void* object;
    Deleter deleter;
    uint64_t epoch;
  };
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
};
