// QVOrderedQueue<T>: the hand-over of requests from control threads to one consumer that must
// never wait (the audio callback), in exactly the order they were made. Producers take turns:
// the caller serialises every push (under a lock of its own, which the consumer never takes),
// so the items form one stream and come out in the order they went in, whichever thread pushed
// each. A push may allocate (producers are control threads) and never drops an item; the
// consumer never locks, allocates or frees.
//
// Unlike QVLockFreeQueue, whose producers each keep their own stream and interleave freely,
// this queue keeps one stream: a request made after another is taken after it.
//
// The items travel in a linked chain of nodes. The consumer moves `taken_` along the chain and
// leaves the nodes behind it where they are; the producer takes them back for later items once
// it has seen `taken_` pass them. Every hand-over is one release store read by one acquire load
// (an item through its predecessor's `next`, a node's return through `taken_`), with no fences,
// so a thread sanitizer checks the sharing itself.
#pragma once

#include <atomic>
#include <cstddef>
#include <new>
#include <type_traits>

template <typename T>
class QVOrderedQueue {
  // The consumer copies items out: a copy that allocated would break the audio thread's rule.
  static_assert(std::is_trivially_copyable_v<T> && std::is_default_constructible_v<T>,
                "items are small values copied in and out");

 public:
  QVOrderedQueue() {
    // The chain starts with the room made ahead, all of it behind the consumer already: the
    // first kInitialCapacity pushes take nodes from it instead of allocating.
    Node* const first = new Node;
    Node* last = first;
    for (size_t i = 0; i < kInitialCapacity; ++i) {
      Node* const next = new Node;
      last->next.store(next, std::memory_order_relaxed);
      last = next;
    }
    spare_ = first;
    seenTaken_ = last;
    tail_ = last;
    taken_.store(last, std::memory_order_relaxed);
  }

  ~QVOrderedQueue() {
    for (Node* node = spare_; node != nullptr;) {
      Node* const next = node->next.load(std::memory_order_relaxed);
      delete node;
      node = next;
    }
  }

  QVOrderedQueue(QVOrderedQueue const&) = delete;
  QVOrderedQueue& operator=(QVOrderedQueue const&) = delete;

  // Producers only, one at a time. False only when memory cannot be had.
  bool push(T const& item) {
    Node* const node = spareNode();
    if (node == nullptr) return false;
    node->item = item;
    node->next.store(nullptr, std::memory_order_relaxed);
    tail_->next.store(node, std::memory_order_release);
    tail_ = node;
    return true;
  }

  // The consumer only.
  bool try_pop(T& out) {
    Node* const taken = taken_.load(std::memory_order_relaxed);
    Node* const next = taken->next.load(std::memory_order_acquire);
    if (next == nullptr) return false;
    out = next->item;
    // `taken` goes back to the producer; `next` stays as the chain's head until the next pop.
    taken_.store(next, std::memory_order_release);
    return true;
  }

  static constexpr size_t kInitialCapacity = 256;

 private:
  struct Node {
    std::atomic<Node*> next{nullptr};
    T item{};
  };

  // A node the consumer is done with, or a new one.
  Node* spareNode() {
    if (spare_ == seenTaken_) seenTaken_ = taken_.load(std::memory_order_acquire);
    if (spare_ != seenTaken_) {
      Node* const node = spare_;
      spare_ = node->next.load(std::memory_order_relaxed);
      return node;
    }
    return new (std::nothrow) Node;
  }

  // The producers' side, under their lock: the oldest node behind the consumer, the consumer's
  // place when last looked at (the spare nodes run from `spare_` up to it), the newest node.
  Node* spare_ = nullptr;
  Node* seenTaken_ = nullptr;
  Node* tail_ = nullptr;
  // The consumer's side: the node whose item was taken last (at first a node with none).
  alignas(64) std::atomic<Node*> taken_{nullptr};
};
