// QVRingBuffer: a fixed byte ring between one producer and one consumer (decoders, recorders,
// the broadcast queue, analysis windows). Every put and take is all-or-nothing: a block fits
// whole or is refused, a take finds every byte it asks for or takes none.
//
// Threads: a locked ring takes its own exclusive lock around each put and take, so any threads
// may share it. An unlocked ring never locks and never allocates after construction; it is safe
// for exactly one producer thread and one consumer thread (the audio thread on one side), because
// the producer alone moves the write position, the consumer alone moves the read position, and
// the free count between them is atomic. `clear` on an unlocked ring needs both sides idle.
#pragma once

#include <atomic>
#include <memory>

class QVCriticalSection;

class QVRingBuffer {
 public:
  QVRingBuffer(int capacityBytes, bool locked);
  ~QVRingBuffer();
  QVRingBuffer(QVRingBuffer const&) = delete;
  QVRingBuffer& operator=(QVRingBuffer const&) = delete;

  void clear();
  // Stored bytes. Takes no lock; may be stale by one operation, which callers tolerate because
  // the take that follows tests again.
  int getUsed() const;

  bool putBlock(const void* src, int lengthBytes);
  // Takes lengthBytes into dst (discards them when dst is null). With padTo > 0, dst is zeroed
  // from the end of what was taken up to padTo, or from 0 up to padTo when the take is refused.
  bool getBlock(void* dst, int lengthBytes, int padTo);
  // Copies lengthBytes like getBlock but consumes only advanceBytes, so successive takes overlap.
  bool getBlockOverlap(void* dst, int lengthBytes, int advanceBytes);

 private:
  void copyOut(void* dst, int lengthBytes) const;
  void consume(int bytes);

  std::unique_ptr<unsigned char[]> data_;
  int readPos_ = 0;
  int writePos_ = 0;
  std::atomic<int> freeBytes_;
  int capacity_;
  std::unique_ptr<QVCriticalSection> lock_;
};
