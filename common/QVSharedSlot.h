// QVSharedSlot<T>: one shared_ptr that threads replace and copy. Each reader gets its own
// reference, so what it holds stays alive however often the slot is replaced meanwhile.
//
// A mutex, not std::atomic<std::shared_ptr>: libstdc++ 12 releases that atomic's internal lock
// with relaxed order after a load, so a load followed by a store from another thread is a data
// race on the stored pointer as the memory model (and a thread sanitizer) sees it. The lock is
// held only to copy or swap the pointer; what a replacement frees is freed outside it. Not for
// the audio thread, which must never lock.
#pragma once

#include <memory>
#include <mutex>
#include <utility>

template <typename T>
class QVSharedSlot {
 public:
  QVSharedSlot() = default;
  explicit QVSharedSlot(std::shared_ptr<T> initial) : value_(std::move(initial)) {}
  QVSharedSlot(QVSharedSlot const&) = delete;
  QVSharedSlot& operator=(QVSharedSlot const&) = delete;

  std::shared_ptr<T> load() const {
    std::lock_guard const hold(lock_);
    return value_;
  }

  std::shared_ptr<T> exchange(std::shared_ptr<T> replacement) {
    std::lock_guard const hold(lock_);
    value_.swap(replacement);
    return replacement;
  }

  void store(std::shared_ptr<T> replacement) { exchange(std::move(replacement)); }

 private:
  mutable std::mutex lock_;
  std::shared_ptr<T> value_;
};
