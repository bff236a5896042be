/*
 * Wraps an unnamed POSIX semaphore, private to the process and starting at zero, whose type stays
 * out of the header.
 */
#include "platform/system/PlatformSemaphore.h"

#include <semaphore.h>
#include <time.h>

#include <cerrno>

namespace platform {

struct Semaphore::Handle {
  sem_t sem;
};

Semaphore::Semaphore() : handle_(std::make_unique<Handle>()) { sem_init(&handle_->sem, 0, 0); }

Semaphore::~Semaphore() { sem_destroy(&handle_->sem); }

void Semaphore::post() { sem_post(&handle_->sem); }

bool Semaphore::waitFor(int ms) {
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  // The nanoseconds must stay below one second: 900 ms plus a 250 ms wait carries one second and
  // leaves 150 ms. A negative `ms` counts as zero.
  long long const ns = deadline.tv_nsec + (ms > 0 ? ms : 0) * 1000000LL;
  deadline.tv_sec += time_t(ns / 1000000000LL);
  deadline.tv_nsec = long(ns % 1000000000LL);
  // A signal delivered to the thread interrupts the wait, not the deadline.
  while (sem_clockwait(&handle_->sem, CLOCK_MONOTONIC, &deadline) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

void Semaphore::clear() {
  while (sem_trywait(&handle_->sem) == 0) {
  }
}

}  // namespace platform
