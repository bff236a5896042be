/*
 * Moves blocks of bytes through a fixed circular array, splitting a copy in two where it crosses
 * the end. `putBlock` advances the write position; `getBlock` and `getBlockOverlap` share
 * `copyOut`, which reads without moving anything, and `consume`, which advances the read position
 * and returns the space. `freeBytes_` is the one count both sides update, and it changes only
 * after the copy it accounts for.
 */
#include "common/QVRingBuffer.h"

#include <algorithm>
#include <cstring>

#include "common/QVCriticalSection.h"

namespace {

// Holds the ring's lock for one operation when the ring has one.
class OptionalLock {
 public:
  explicit OptionalLock(QVCriticalSection* cs) : cs_(cs) {
    if (cs_) cs_->enterExclusive();
  }
  ~OptionalLock() {
    if (cs_) cs_->leaveExclusive();
  }
  OptionalLock(OptionalLock const&) = delete;
  OptionalLock& operator=(OptionalLock const&) = delete;

 private:
  QVCriticalSection* cs_;
};

}  // namespace

// A negative capacity counts as 0, and such a ring refuses every put and take.
QVRingBuffer::QVRingBuffer(int capacityBytes, bool locked)
    : data_(new unsigned char[std::max(capacityBytes, 0)]),
      freeBytes_(std::max(capacityBytes, 0)),
      capacity_(std::max(capacityBytes, 0)),
      lock_(locked ? new QVCriticalSection() : nullptr) {}

QVRingBuffer::~QVRingBuffer() { clear(); }

void QVRingBuffer::clear() {
  OptionalLock guard(lock_.get());
  readPos_ = 0;
  writePos_ = 0;
  freeBytes_.store(capacity_, std::memory_order_release);
}

int QVRingBuffer::getUsed() const {
  return capacity_ - freeBytes_.load(std::memory_order_acquire);
}

// The acquire loads of freeBytes_ pair with the release updates of the other side: the consumer
// sees the bytes the producer wrote before it published them, and the producer never overwrites
// bytes the consumer is still copying out.
bool QVRingBuffer::putBlock(const void* src, int lengthBytes) {
  OptionalLock guard(lock_.get());
  if (lengthBytes <= 0 || !src || lengthBytes > freeBytes_.load(std::memory_order_acquire))
    return false;
  // With capacity 10, write position 8 and 5 bytes to store, 2 go to the end and 3 to the start,
  // leaving the position at 3. A block that ends exactly at 10 copies nothing in the second step
  // and wraps to 0 below.
  int const first = std::min(lengthBytes, capacity_ - writePos_);
  unsigned char const* bytes = static_cast<unsigned char const*>(src);
  std::memcpy(data_.get() + writePos_, bytes, first);
  std::memcpy(data_.get(), bytes + first, lengthBytes - first);
  writePos_ = first < lengthBytes ? lengthBytes - first : writePos_ + lengthBytes;
  if (writePos_ == capacity_) writePos_ = 0;
  // An atomic subtraction, not a store, since the consumer may be adding freed bytes at the same
  // moment.
  freeBytes_.fetch_sub(lengthBytes, std::memory_order_release);
  return true;
}

void QVRingBuffer::copyOut(void* dst, int lengthBytes) const {
  if (!dst) return;
  int const first = std::min(lengthBytes, capacity_ - readPos_);
  unsigned char* bytes = static_cast<unsigned char*>(dst);
  std::memcpy(bytes, data_.get() + readPos_, first);
  std::memcpy(bytes + first, data_.get(), lengthBytes - first);
}

void QVRingBuffer::consume(int bytes) {
  readPos_ += bytes;
  // One subtraction is enough: callers never consume more than is stored, so the position stays
  // below twice the capacity.
  if (readPos_ >= capacity_) readPos_ -= capacity_;
  freeBytes_.fetch_add(bytes, std::memory_order_release);
}

bool QVRingBuffer::getBlock(void* dst, int lengthBytes, int padTo) {
  OptionalLock guard(lock_.get());
  if (lengthBytes <= 0 || lengthBytes > getUsed()) {
    if (padTo > 0 && dst) std::memset(dst, 0, padTo);
    return false;
  }
  copyOut(dst, lengthBytes);
  consume(lengthBytes);
  // Taking 4 bytes with `padTo` 10 zeroes bytes 4 to 9; a `padTo` of 4 or less adds nothing.
  if (padTo > lengthBytes && dst)
    std::memset(static_cast<unsigned char*>(dst) + lengthBytes, 0, padTo - lengthBytes);
  return true;
}

bool QVRingBuffer::getBlockOverlap(void* dst, int lengthBytes, int advanceBytes) {
  OptionalLock guard(lock_.get());
  int const used = getUsed();
  // `advanceBytes` is checked apart from `lengthBytes` and may be larger: reading 4 and advancing
  // 6 skips 2 bytes uncopied, while advancing 0 only peeks.
  if (lengthBytes <= 0 || lengthBytes > used || advanceBytes < 0 || advanceBytes > used)
    return false;
  copyOut(dst, lengthBytes);
  consume(advanceBytes);
  return true;
}
