// CQVPointerList: a doubly linked list of untyped pointers with two tags each, used by the
// mixer channel strip to hold its effects. The list owns its elements, never the objects they
// point to.
//
// Threads: with a lock, enumeration 0 holds the lock exclusively from StartEnum(0) to
// EndEnum(0), so insert and remove on another thread wait for the walk to finish. The lock
// remembers the thread that holds enumeration 0: only that thread may walk without locking
// again, or insert and remove with callerHoldsLock set; any other thread waits for the lock.
// Enumeration 1 takes no lock; it is for the thread that already holds enumeration 0 or for
// an owner that uses the list from one thread only.
#pragma once

#include <atomic>
#include <memory>
#include <thread>

#include "common/QVCriticalSection.h"

struct QVPointerListElement {
  void* pointer = nullptr;
  int tagA = 0;
  int tagB = 0;
  QVPointerListElement* previous = nullptr;
  QVPointerListElement* next = nullptr;
};

class CQVPointerList {
 public:
  explicit CQVPointerList(int useLock);
  ~CQVPointerList();
  CQVPointerList(CQVPointerList const&) = delete;
  CQVPointerList& operator=(CQVPointerList const&) = delete;

  // After the element at position; -1 or a position past the end appends. False for any
  // other negative position.
  bool InsertElement(void* pointer, int tagA, int tagB, int position, int callerHoldsLock);
  bool RemoveElement(int position, int callerHoldsLock);
  QVPointerListElement* GetElement(int position) const;
  int FindElementNumber(void* pointer);
  int Count() const { return count_; }

  void StartEnum(int which);
  bool GetNextElement(void*& pointer, int& tagA, int& tagB, int which);
  void EndEnum(int which);

  void ClearList();

 private:
  class Guard;
  bool holdsEnum0() const;
  void freeAll();

  std::unique_ptr<QVCriticalSection> lock_;
  int count_ = 0;
  QVPointerListElement* head_ = nullptr;
  QVPointerListElement* tail_ = nullptr;
  std::atomic<bool> enumActive_[2] = {false, false};
  std::atomic<std::thread::id> enum0Owner_{};
  QVPointerListElement* cursor_[2] = {nullptr, nullptr};
};
