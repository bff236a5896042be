#include "common/QVCriticalSection.h"

#include "common/QVLogging.h"
#include "common/RealtimeCheck.h"
#include "common/ThreadCheck.h"

namespace {

// The locks the calling thread holds, kept where wrong-thread checks stop the process (debug
// and test builds). Taking a held lock again deadlocks: exclusive at once, shared as soon as a
// writer queues in between, since writers are preferred. Beyond kTracked locks held at once
// the rest go unchecked.
struct HeldLocks {
  static constexpr int kTracked = 16;
  QVCriticalSection const* locks[kTracked] = {};
  int count = 0;

  bool holds(QVCriticalSection const* lock) const {
    for (int i = 0; i < count && i < kTracked; ++i) {
      if (locks[i] == lock) return true;
    }
    return false;
  }
  void add(QVCriticalSection const* lock) {
    if (count < kTracked) locks[count] = lock;
    ++count;
  }
  void remove(QVCriticalSection const* lock) {
    if (count == 0) return;
    int tracked = count < kTracked ? count : kTracked;
    for (int i = tracked - 1; i >= 0; --i) {
      if (locks[i] != lock) continue;
      for (int j = i; j + 1 < tracked; ++j) locks[j] = locks[j + 1];
      break;
    }
    --count;
  }
};

thread_local HeldLocks heldLocks;

void noteTaking(QVCriticalSection const* lock) {
  if (!threadcheck::failFast()) return;
  if (heldLocks.holds(lock)) threadcheck::wrongThread("QVCriticalSection taken again by a thread that holds it");
  heldLocks.add(lock);
}

void noteLeaving(QVCriticalSection const* lock) {
  if (threadcheck::failFast()) heldLocks.remove(lock);
}

}  // namespace

QVCriticalSection::QVCriticalSection() {
  pthread_rwlockattr_t attr;
  pthread_rwlockattr_init(&attr);
  pthread_rwlockattr_setkind_np(&attr, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
  if (pthread_rwlock_init(&lock_, &attr) != 0) QVLOG("pthread_rwlock_init failed");
  pthread_rwlockattr_destroy(&attr);
}

QVCriticalSection::~QVCriticalSection() {
  if (pthread_rwlock_destroy(&lock_) != 0) QVLOG("pthread_rwlock_destroy failed");
}

void QVCriticalSection::enterExclusive() {
  rtcheck::noteForbiddenCall("lock");
  noteTaking(this);
  if (pthread_rwlock_wrlock(&lock_) != 0) QVLOG("pthread_rwlock_wrlock failed");
}

void QVCriticalSection::leaveExclusive() {
  noteLeaving(this);
  if (pthread_rwlock_unlock(&lock_) != 0) QVLOG("pthread_rwlock_unlock failed");
}

void QVCriticalSection::enterShared() {
  rtcheck::noteForbiddenCall("lock");
  noteTaking(this);
  if (pthread_rwlock_rdlock(&lock_) != 0) QVLOG("pthread_rwlock_rdlock failed");
}

void QVCriticalSection::leaveShared() {
  noteLeaving(this);
  if (pthread_rwlock_unlock(&lock_) != 0) QVLOG("pthread_rwlock_unlock failed");
}
