#include "common/QVCriticalSection.h"

#include "common/QVLogging.h"
#include "common/RealtimeCheck.h"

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
  if (pthread_rwlock_wrlock(&lock_) != 0) QVLOG("pthread_rwlock_wrlock failed");
}

void QVCriticalSection::leaveExclusive() {
  if (pthread_rwlock_unlock(&lock_) != 0) QVLOG("pthread_rwlock_unlock failed");
}

void QVCriticalSection::enterShared() {
  rtcheck::noteForbiddenCall("lock");
  if (pthread_rwlock_rdlock(&lock_) != 0) QVLOG("pthread_rwlock_rdlock failed");
}

void QVCriticalSection::leaveShared() {
  if (pthread_rwlock_unlock(&lock_) != 0) QVLOG("pthread_rwlock_unlock failed");
}
