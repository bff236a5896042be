// The "asyncOpsDB" worker: takes add requests off the queue at each interval (190 ms), or at
// once when a folder wakes it; runs the searches and sorts the views ask for, before each add
// and between the files of a folder, so that they never wait behind a long add; and keeps the
// search index up to date while it has nothing else to do. stopAsyncOps ends it in order so
// that it never runs into statics being destroyed at process exit.
#include <algorithm>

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

void QVDatabase::requestSearch(QVString const& text, bool wordWise, QVList* list) {
  if (!list) return;
  Query query;
  query.kind = Query::Kind::search;
  query.listSerial = list->serial();
  query.text = text;
  query.wordWise = wordWise;
  queueQuery(std::move(query));
}

void QVDatabase::requestSort(QVList* list, TagFieldTypes column, SortOrder order) {
  if (!list) return;
  Query query;
  query.kind = Query::Kind::sort;
  query.listSerial = list->serial();
  query.column = column;
  query.order = order;
  queueQuery(std::move(query));
}

void QVDatabase::queueQuery(Query query) {
  {
    std::lock_guard<std::mutex> guard(asyncOpsLock_);
    if (!stopAsyncOps_.load(std::memory_order_acquire)) {
      {
        std::lock_guard<std::mutex> queued(queryLock_);
        // A search still waiting for the same list is no longer wanted: this one takes its
        // place at the end of the queue (after any sort asked for in between).
        if (query.kind == Query::Kind::search) {
          auto stale = std::find_if(queries_.begin(), queries_.end(), [&query](Query const& waiting) {
            return waiting.kind == Query::Kind::search && waiting.listSerial == query.listSerial;
          });
          if (stale != queries_.end()) {
            queries_.erase(stale);
            ++queriesDone_;
          }
        }
        queries_.push_back(std::move(query));
        ++queriesAsked_;
        upkeepYield_.store(true, std::memory_order_release);
      }
      if (asyncOpsThread_) asyncOpsThread_->wakeUpNow();
      return;
    }
  }
  // No worker any more (shutdown): the work is done here and now.
  runQuery(query);
}

void QVDatabase::serveQueries() {
  for (;;) {
    Query query;
    {
      std::lock_guard<std::mutex> guard(queryLock_);
      if (queries_.empty()) return;
      query = std::move(queries_.front());
      queries_.pop_front();
    }
    runQuery(query);
    {
      std::lock_guard<std::mutex> guard(queryLock_);
      ++queriesDone_;
    }
    queryDone_.notify_all();
  }
}

void QVDatabase::runQuery(Query const& query) {
  // The list is found again by its serial: it may have been removed since it asked.
  QVList::withRegisteredList(query.listSerial, [this, &query](QVList* list) {
    if (query.kind == Query::Kind::search) {
      if (query.wordWise)
        searchAdvanced(query.text, list);
      else
        search(query.text, list);
      return;
    }
    if (query.column == TagFieldTypes::numb) {
      list->resetSortOrder();
      return;
    }
    bool ascending = query.order != SortOrder::descending;
    if (query.order == SortOrder::reverseWhenSorted) {
      ascending = !(list->sortColumn.load() == query.column && list->sortDirection.load() == 1);
    }
    list->sort(query.column, ascending);
  });
}

void QVDatabase::finishQueries() {
  std::unique_lock<std::mutex> guard(queryLock_);
  uint64_t const asked = queriesAsked_;
  queryDone_.wait(guard, [&] { return queriesDone_ >= asked; });
}

bool QVDatabase::asyncOpsThreadProc(void* self) {
  auto* database = static_cast<QVDatabase*>(self);
  database->serveQueries();
  QVAddRequest* request = nullptr;
  while (!database->stopAsyncOps_.load(std::memory_order_acquire) && database->requests_.try_dequeue(request)) {
    {
      // Never while a load runs: a file stored meanwhile could take an id the file uses.
      std::lock_guard<std::mutex> gate(database->loadGate_);
      database->processAddRequest(*request);
    }
    delete request;
    database->serveQueries();
  }
  if (!database->stopAsyncOps_.load(std::memory_order_acquire)) database->maintainSearchIndex();
  // What was asked for during the upkeep (which gave way to it) is served now, not after the
  // interval: a wake-up that came while the worker was busy is not remembered by its wait.
  database->serveQueries();
  return true;
}

void QVDatabase::stopAsyncOps() {
  {
    std::lock_guard<std::mutex> guard(asyncOpsLock_);
    stopAsyncOps_.store(true, std::memory_order_release);
    stopUpkeep();
    // Deleting the worker joins it: the request in progress finishes, no other starts; the
    // upkeep in progress is abandoned.
    asyncOpsThread_.reset();
    QVAddRequest* left = nullptr;
    while (requests_.try_dequeue(left)) delete left;
  }
  // Searches and sorts asked for are still done, here (a view waits for them), with no lock
  // held: a list's change callback may ask for more work.
  serveQueries();
}

bool QVDatabase::isAsyncOpsRunning() {
  std::lock_guard<std::mutex> guard(asyncOpsLock_);
  return asyncOpsThread_ && !asyncOpsThread_->isStopped();
}
