// QVOrderedQueue<T>: the hand-over of requests from control threads to one consumer that must
// never wait (the audio callback), in exactly the order they were made. Producers take turns:
// the caller serialises every push (under a lock of its own, which the consumer never takes),
// so the items form one stream and come out in the order they went in, whichever thread pushed
// each. A push may allocate (producers are control threads) and never drops an item; the
// consumer never locks or allocates.
//
// Unlike QVLockFreeQueue, whose producers each keep their own stream and interleave freely,
// this queue keeps one stream: a request made after another is taken after it.
#pragma once

#include <concurrentqueue/concurrentqueue.h>

template <typename T>
class QVOrderedQueue {
 public:
  QVOrderedQueue() : queue_(kInitialCapacity), producer_(queue_) {}
  QVOrderedQueue(QVOrderedQueue const&) = delete;
  QVOrderedQueue& operator=(QVOrderedQueue const&) = delete;

  // Producers only, one at a time. False only when memory cannot be had.
  bool push(T const& item) { return queue_.enqueue(producer_, item); }
  // The consumer only.
  bool try_pop(T& out) { return queue_.try_dequeue_from_producer(producer_, out); }
  size_t size_approx() const { return queue_.size_approx(); }

  static constexpr size_t kInitialCapacity = 256;

 private:
  moodycamel::ConcurrentQueue<T> queue_;
  moodycamel::ProducerToken producer_;
};
