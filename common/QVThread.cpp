/*
 * Runs a function on a worker thread whose state sits in a block that the owner object and the
 * worker hold together. The constructor fills the block and starts the thread, run repeats wait,
 * stop check and call, and the destructor sets the stop flag, ends the wait and joins. The flag
 * works both ways: the owner sets it to ask for the end, the worker sets it when its loop is over.
 */
#include "common/QVThread.h"

#include <cstring>
#include <system_error>

#include "common/QVLogging.h"
#include "common/RealtimeCheck.h"

QVThread::QVThread(Function function, void* argument, QVThreadPriority priority, int intervalMs,
                   char const* name)
    : shared_(std::make_shared<Shared>()) {
  shared_->argument = argument;
  shared_->intervalMs = intervalMs;
  shared_->function = function;
  shared_->priority = priority;
  // With its terminator a name must fit 32 bytes, so a longer one is replaced whole, not cut.
  char const* chosen = (name == nullptr || std::strlen(name) >= sizeof shared_->name) ? "unnamed-thread" : name;
  std::strcpy(shared_->name, chosen);

  // Held until hasHandle is set; run takes the same lock before reading it.
  std::lock_guard<std::mutex> start(shared_->startLock);
  try {
    thread_ = std::thread(&QVThread::run, shared_);
    shared_->hasHandle = true;
  } catch (std::system_error const& e) {
    QVLOG("error: cannot create thread '%s': %s", shared_->name, e.what());
    shared_->stop = true;
  }
}

QVThread::~QVThread() {
  // The flag goes first, so a worker woken by the next line already sees it.
  shared_->stop = true;
  shared_->sleepKiller.wakeUp();
  if (!thread_.joinable()) return;
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();  // joining itself would never return; the worker ends on the stop flag
  } else {
    thread_.join();
  }
}

void QVThread::wakeUpNow() {
  rtcheck::noteForbiddenCall("blocking wake-up");
  shared_->sleepKiller.wakeUp();
}

bool QVThread::tryWakeUpNow() { return shared_->sleepKiller.tryWakeUp(); }

bool QVThread::isStopped() const { return shared_->stop.load(); }

char const* QVThread::name() const { return shared_->name; }

void QVThread::sleep_ms(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void QVThread::run(std::shared_ptr<Shared> shared) {
  if (shared->function == nullptr) return;
  bool hasHandle;
  {
    std::lock_guard<std::mutex> start(shared->startLock);  // the constructor has finished storing the handle
    hasHandle = shared->hasHandle;
  }
  if (hasHandle) {
    setThreadName(shared->name);
    setThreadPriority_internal(pthread_self(), shared->priority);
  } else {
    QVLOG("error: 'thread' is NULL, cannot set priority and name!");
  }

  if (shared->intervalMs < 0) {
    shared->function(shared->argument);
  } else {
    while (true) {
      if (shared->intervalMs > 0)
        shared->sleepKiller.wait_for(std::chrono::milliseconds(shared->intervalMs), &shared->stop);
      // The wait may have ended because the owner is deleting the worker, so the function must not
      // be called without this check.
      if (shared->stop) break;
      if (!shared->function(shared->argument)) break;
      if (shared->stop) break;
    }
  }
  shared->stop = true;
}
