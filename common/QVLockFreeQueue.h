// QVLockFreeQueue<T>: a multi-producer, multi-consumer queue that never locks, for hand-overs
// between threads that must not block (MIDI input, the render thread, the audio path's
// neighbours). Elements pushed by one thread come out in order; different producers
// interleave. Destroying the queue discards what is left; pointees are not freed.
#pragma once

#include <concurrentqueue/concurrentqueue.h>

template <typename T>
class QVLockFreeQueue {
 public:
  QVLockFreeQueue() : queue_(kInitialCapacity) {}
  ~QVLockFreeQueue() {
    T discarded;
    while (queue_.try_dequeue(discarded)) {
    }
  }
  QVLockFreeQueue(QVLockFreeQueue const&) = delete;
  QVLockFreeQueue& operator=(QVLockFreeQueue const&) = delete;

  // False only when memory cannot be had. May allocate: not for the audio thread.
  bool push(T const& element) { return queue_.enqueue(element); }
  // Never allocates once the calling thread has pushed before (its first push sets up its
  // producer slot); false when the room made at construction is used up.
  bool try_push(T const& element) { return queue_.try_enqueue(element); }
  bool try_dequeue(T& out) { return queue_.try_dequeue(out); }
  size_t size_approx() const { return queue_.size_approx(); }

  static constexpr size_t kInitialCapacity = 192;

 private:
  moodycamel::ConcurrentQueue<T> queue_;
};
