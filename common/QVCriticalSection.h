// QVCriticalSection: the one lock type, a reader/writer lock (many shared holders or one
// exclusive holder), not re-entrant. Writers are preferred so that a steady stream of readers
// (views redrawing a list) cannot starve a writer (the library adding tracks). A refused call
// is logged and treated as done, as every caller expects. Debug and test builds stop a thread
// that takes a lock it already holds, shared included: behind a queued writer that deadlocks.
#pragma once

#include <pthread.h>

class QVCriticalSection {
 public:
  QVCriticalSection();
  ~QVCriticalSection();
  QVCriticalSection(QVCriticalSection const&) = delete;
  QVCriticalSection& operator=(QVCriticalSection const&) = delete;

  void enterExclusive();
  void leaveExclusive();
  void enterShared();
  void leaveShared();

 private:
  pthread_rwlock_t lock_;
};

// Scope guards for the two ways of holding the lock.
class QVExclusiveLock {
 public:
  explicit QVExclusiveLock(QVCriticalSection& cs) : cs_(cs) { cs_.enterExclusive(); }
  ~QVExclusiveLock() { cs_.leaveExclusive(); }
  QVExclusiveLock(QVExclusiveLock const&) = delete;
  QVExclusiveLock& operator=(QVExclusiveLock const&) = delete;

 private:
  QVCriticalSection& cs_;
};

class QVSharedLock {
 public:
  explicit QVSharedLock(QVCriticalSection& cs) : cs_(cs) { cs_.enterShared(); }
  ~QVSharedLock() { cs_.leaveShared(); }
  QVSharedLock(QVSharedLock const&) = delete;
  QVSharedLock& operator=(QVSharedLock const&) = delete;

 private:
  QVCriticalSection& cs_;
};
