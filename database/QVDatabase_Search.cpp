// The two searches over the whole library. The word search asks the search index (built on
// the worker after a load and again when many tracks changed, and caught up with the tracks
// that changed since at each search); the simple search walks the records. Both read the
// records under the database lock held shared and hand the rows to the list after it is
// released, keeping the library's lock order.
#include <utility>
#include <vector>

#include "database/QVDatabase.h"
#include "database/QVList.h"

namespace {

// The ids of a search's tracks, kept from one search to the next on each thread that searches
// (the worker, mostly): their memory is reused, not made anew for every letter typed.
QVHugeVector<int>& idsOfThisThread() {
  thread_local QVHugeVector<int> ids;
  return ids;
}

// Each build step reads this many tracks under one shared hold, so that writers wait at most
// a few milliseconds while the index is built.
constexpr int kBuildSlice = 2048;

}  // namespace

void QVDatabase::search(QVString const& text, QVList* list) {
  if (!list) return;
  QVHugeVector<int>& ids = idsOfThisThread();
  ids.clear();
  {
    QVSharedLock guard(lock_);
    ids.reserve(static_cast<size_t>(records_.slotCount()));
    // Many tracks share an artist: each distinct text is looked at once.
    enum : int8_t { kUnknown = -1, kNo = 0, kYes = 1 };
    std::vector<int8_t> matchOfText(records_.texts().handleLimit(), kUnknown);
    auto matches = [&](QVTextPool::Handle handle) {
      int8_t& known = matchOfText[handle];
      if (known == kUnknown) known = records_.textString(handle).containsNoCase(text) ? kYes : kNo;
      return known == kYes;
    };
    records_.forEach([&](QVStoredTrack const& record) {
      if (!record.searchable()) return;
      if (matches(record.tag(TagFieldTypes::arti)) || matches(record.tag(TagFieldTypes::titl))) ids.push_back(record.id);
    });
  }
  list->setContentFromIds(ids);
}

QVSearchIndex::Query QVDatabase::parseSearch(QVString text) const {
  text.trim();
  text.makeLowercase();
  QVSearchIndex::Query query;
  query.middleOfWords = searchInMiddleOfWords_.load(std::memory_order_relaxed);
  std::u16string const& units = text.utf16();
  size_t pos = 0;
  while (static_cast<int>(query.words.size()) < kMaxSearchWords) {
    while (pos < units.size() && (units[pos] == u' ' || units[pos] == u'\t')) ++pos;
    if (pos >= units.size()) break;
    size_t end = pos;
    while (end < units.size() && units[end] != u' ' && units[end] != u'\t') ++end;
    query.words.push_back(QVString::fromUtf16(units.substr(pos, end - pos)).toStdString());
    pos = end;
  }
  query.newOnly = text == QVString("new");
  return query;
}

void QVDatabase::searchAdvanced(QVString text, QVList* list) {
  if (!list) return;
  QVHugeVector<int>& ids = idsOfThisThread();
  searchIds(parseSearch(std::move(text)), ids);
  list->setContentFromIds(ids);
}

void QVDatabase::searchIds(QVSearchIndex::Query const& query, QVHugeVector<int>& ids) {
  std::lock_guard<std::mutex> index(searchIndexLock_);
  for (;;) {
    {
      QVSharedLock guard(lock_);
      // The index answers once it knows every track that changed since it was built.
      if (searchIndex_.catchUp(records_)) {
        searchIndex_.search(records_, query, ids);
        return;
      }
    }
    buildSearchIndexLocked();
  }
}

void QVDatabase::buildSearchIndexLocked(std::atomic<bool> const* stopped) {
  {
    QVSharedLock guard(lock_);
    searchIndex_.startBuild(records_);
  }
  for (bool done = false; !done;) {
    if (stopped != nullptr && stopped->load(std::memory_order_acquire)) {
      searchIndex_.abandonBuild();
      return;
    }
    QVSharedLock guard(lock_);
    done = searchIndex_.buildSome(records_, kBuildSlice);
  }
}

void QVDatabase::prepareSearchIndex(std::atomic<bool> const* stopped) {
  std::lock_guard<std::mutex> index(searchIndexLock_);
  bool due;
  {
    QVSharedLock guard(lock_);
    due = !searchIndex_.catchUp(records_) || searchIndex_.rebuildIsDue(records_.slotCount());
  }
  if (due) buildSearchIndexLocked(stopped);
}

void QVDatabase::maintainSearchIndex() {
  // Not while tracks are pouring in (a load, a folder being added): the index would be built
  // again and again. Once the library has been still for one round, it is brought up to date.
  uint64_t const changes = records_.changeCount();
  if (changes != changesAtLastUpkeep_) {
    changesAtLastUpkeep_ = changes;
    return;
  }
  if (upkeepStopped_.load(std::memory_order_acquire) || upkeepHeld_.load(std::memory_order_acquire)) return;
  // A search waiting needs the index anyway: its build goes on.
  prepareSearchIndex(&upkeepStopped_);
  {
    std::lock_guard<std::mutex> queued(queryLock_);
    bool const yield = upkeepStopped_.load(std::memory_order_acquire) || !queries_.empty();
    upkeepYield_.store(yield, std::memory_order_release);
    if (yield) return;
  }
  // The column a DJ sorts by most: its first sort then costs no collation. A search or sort
  // asked for meanwhile has it abandoned (it is built again once the worker is idle).
  prepareSortKeys(TagFieldTypes::titl, &upkeepYield_);
}

void QVDatabase::holdUpkeep(bool held) { upkeepHeld_.store(held, std::memory_order_release); }

void QVDatabase::stopUpkeep() {
  upkeepStopped_.store(true, std::memory_order_release);
  upkeepYield_.store(true, std::memory_order_release);
}
