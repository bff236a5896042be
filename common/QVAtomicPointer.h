// QVAtomicPointer<T>: a pointer that one thread sets while others read it, standing in for a
// plain pointer (->, conversion, assignment) so that the code using it reads as before. A store
// is a release and a read an acquire: a reader that sees the new pointer sees the pointee as
// the writer left it before the store. It neither owns the pointee nor keeps it alive; the
// pointee must outlive every reader that may still hold it.
#pragma once

#include <atomic>

template <typename T>
class QVAtomicPointer {
 public:
  QVAtomicPointer() = default;
  QVAtomicPointer(QVAtomicPointer const&) = delete;
  QVAtomicPointer& operator=(QVAtomicPointer const&) = delete;

  T* load() const { return p_.load(std::memory_order_acquire); }
  T* operator->() const { return load(); }
  operator T*() const { return load(); }  // NOLINT: a pointer stand-in
  QVAtomicPointer& operator=(T* pointer) {
    p_.store(pointer, std::memory_order_release);
    return *this;
  }

 private:
  std::atomic<T*> p_{nullptr};
};
