/*
 * Queues an object with the callback count at its retirement and sweeps the queue at once; entries
 * too young wait for a later retire or collect.
 */
#include "common/QVAudioRetireList.h"

#include "common/QVAudioEpoch.h"

QVAudioRetireList& QVAudioRetireList::instance() {
  static QVAudioRetireList list;
  return list;
}

void QVAudioRetireList::retireRaw(void* object, Deleter deleter) {
  if (object == nullptr || deleter == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back({object, deleter, QVAudioEpoch::current()});
  }
  collect();
}

size_t QVAudioRetireList::collect() {
  std::vector<Entry> ready;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    bool running = QVAudioEpoch::deviceRunning();
    uint64_t now = QVAudioEpoch::current();
    // Kept entries slide down over the freed ones, in order; the leftover tail is erased.
    auto keep = entries_.begin();
    for (auto& e : entries_) {
      // Stamped at 7, an entry goes once the count reads 9.
      if (!running || now >= e.epoch + kCallbacksToWait)
        ready.push_back(e);
      else
        *keep++ = e;
    }
    entries_.erase(keep, entries_.end());
  }
  // Deleters run outside the lock: a destructor may retire further objects.
  for (auto& e : ready) e.deleter(e.object);
  return ready.size();
}

size_t QVAudioRetireList::pending() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}
