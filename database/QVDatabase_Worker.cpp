// The "asyncOpsDB" worker: takes add requests off the queue at each interval (190 ms), or at
// once when a folder wakes it. stopAsyncOps ends it in order so that it never runs into
// statics being destroyed at process exit.
#include "common/QVThread.h"
#include "database/QVDatabase.h"
#include "database/QVList.h"

void QVDatabase::addFile(QVString const& path, QVList* target) { queueRequest(0, path, target, false); }

void QVDatabase::addFolder(QVString const& path, QVList* target, bool recursive) {
  queueRequest(recursive ? 2 : 1, path, target, true);
}

void QVDatabase::queueRequest(int kind, QVString const& path, QVList* target, bool wake) {
  // Under the worker lock so that a request cannot slip in behind stopAsyncOps' final drain.
  std::lock_guard<std::mutex> guard(asyncOpsLock_);
  if (stopAsyncOps_.load(std::memory_order_acquire)) return;
  auto* request = new QVAddRequest{kind, path, target ? target->serial() : 0};
  if (!requests_.push(request)) {
    delete request;
    return;
  }
  if (wake && asyncOpsThread_) asyncOpsThread_->wakeUpNow();
}

bool QVDatabase::asyncOpsThreadProc(void* self) {
  auto* database = static_cast<QVDatabase*>(self);
  QVAddRequest* request = nullptr;
  while (!database->stopAsyncOps_.load(std::memory_order_acquire) && database->requests_.try_dequeue(request)) {
    {
      // Never while a load runs: a file stored meanwhile could take an id the file uses.
      std::lock_guard<std::mutex> gate(database->loadGate_);
      database->processAddRequest(*request);
    }
    delete request;
  }
  return true;
}

void QVDatabase::stopAsyncOps() {
  std::lock_guard<std::mutex> guard(asyncOpsLock_);
  stopAsyncOps_.store(true, std::memory_order_release);
  // Deleting the worker joins it: the request in progress finishes, no other starts.
  asyncOpsThread_.reset();
  QVAddRequest* left = nullptr;
  while (requests_.try_dequeue(left)) delete left;
}

bool QVDatabase::isAsyncOpsRunning() {
  std::lock_guard<std::mutex> guard(asyncOpsLock_);
  return asyncOpsThread_ && !asyncOpsThread_->isStopped();
}
