#include "database/QVList.h"

#include <algorithm>

#include "database/QVDatabase.h"

std::atomic<uint64_t> QVList::persistentChanges_{0};

// ---- registry ------------------------------------------------------------------------------

// Built on first use and never destroyed, so that lists and the database worker can still
// reach the registry while the process's statics go away.
QVCriticalSection& QVList::registryLock() {
  static auto* lock = new QVCriticalSection();
  return *lock;
}

std::vector<QVList*>& QVList::registry() {
  static auto* lists = new std::vector<QVList*>();
  return *lists;
}

QVList* QVList::create(QVString const& name, bool persistent, int type, int subtype) {
  static std::atomic<uint64_t> lastSerial{0};
  auto* list = new QVList();
  list->serial_ = lastSerial.fetch_add(1, std::memory_order_relaxed) + 1;
  list->name = name;
  list->persistent = persistent;
  list->type = type;
  list->subtype = subtype;
  {
    QVExclusiveLock guard(registryLock());
    registry().push_back(list);
  }
  list->rowsChanged();
  return list;
}

void QVList::rename(QVString const& newName) {
  {
    QVExclusiveLock guard(lock_);
    name = newName;
  }
  rowsChanged();
}

bool QVList::removeList(QVList* list) {
  if (!list) return false;
  {
    QVExclusiveLock guard(registryLock());
    auto& lists = registry();
    auto it = std::find(lists.begin(), lists.end(), list);
    if (it == lists.end()) return false;
    lists.erase(it);
  }
  list->rowsChanged();
  // Users that found the list before it left finish before the owner may delete it; no new
  // one can find it now.
  for (int users = list->users_.load(std::memory_order_acquire); users != 0;
       users = list->users_.load(std::memory_order_acquire)) {
    list->users_.wait(users, std::memory_order_acquire);
  }
  return true;
}

QVList* QVList::findRegistered(uint64_t serial) {
  if (serial == 0) return nullptr;
  QVSharedLock guard(registryLock());
  for (QVList* list : registry()) {
    if (list->serial_ != serial) continue;
    list->users_.fetch_add(1, std::memory_order_relaxed);
    return list;
  }
  return nullptr;
}

void QVList::markRowsAsDirty(int id) {
  QVSharedLock registryGuard(registryLock());
  for (QVList* list : registry()) {
    QVSharedLock guard(list->lock_);
    for (TQVListTrack const& row : list->rows_) {
      if (row.id == id) {
        list->refreshPending.store(true, std::memory_order_relaxed);
        break;
      }
    }
  }
}

int QVList::purgeRowsOfAllLists(std::unordered_set<int> const& removedIds) {
  int changed = 0;
  QVSharedLock registryGuard(registryLock());
  for (QVList* list : registry()) {
    if (!list->purgeRows(removedIds)) continue;
    ++changed;
    list->rowsChanged();
    list->resetSortingState();
    list->setMainCursor(-1, false, true);
    list->callListChangedCallback();
    list->refreshPending.store(true, std::memory_order_relaxed);
  }
  return changed;
}

bool QVList::purgeRows(std::unordered_set<int> const& removedIds) {
  QVExclusiveLock guard(lock_);
  auto gone = [&removedIds](TQVListTrack const& row) { return removedIds.count(row.id) != 0; };
  int nextId = isRow(nextCursor_) ? rows_[nextCursor_].id : -1;
  size_t before = rows_.size() + unfilteredRows_.size();
  // The next cursor stays on the row it named (by position among the rows of its track), so
  // that the track to be played next does not change because other rows disappeared.
  int nextOrdinal = 0;
  if (nextId >= 0) {
    for (int i = 0; i < nextCursor_; ++i) nextOrdinal += rows_[i].id == nextId ? 1 : 0;
  }
  rows_.erase(std::remove_if(rows_.begin(), rows_.end(), gone), rows_.end());
  unfilteredRows_.erase(std::remove_if(unfilteredRows_.begin(), unfilteredRows_.end(), gone), unfilteredRows_.end());
  if (rows_.size() + unfilteredRows_.size() == before) return false;
  orderBeforeSort_.clear();
  markedCount_.store(countMarkedRowsLocked(), std::memory_order_relaxed);
  int next = -1;
  if (nextId >= 0 && removedIds.count(nextId) == 0) {
    for (int i = 0, seen = 0; i < static_cast<int>(rows_.size()); ++i) {
      if (rows_[i].id == nextId && seen++ == nextOrdinal) {
        next = i;
        break;
      }
    }
  }
  nextCursor_.store(next, std::memory_order_relaxed);
  return true;
}

// ---- life and notification -------------------------------------------------------------------

QVList::~QVList() { clear(); }

void QVList::clear() {
  {
    QVExclusiveLock guard(lock_);
    rows_.clear();
    unfilteredRows_.clear();
    orderBeforeSort_.clear();
    mainCursor_.store(-1, std::memory_order_relaxed);
    nextCursor_.store(-1, std::memory_order_relaxed);
    markedCount_.store(0, std::memory_order_relaxed);
  }
  notifyRowsChanged();
}

void QVList::callListChangedCallback() {
  if (ListChangedCallback callback = listChangedCallback.load(std::memory_order_acquire)) callback(this);
}

void QVList::notifyChanged() {
  callListChangedCallback();
  refreshPending.store(true, std::memory_order_relaxed);
}

void QVList::notifyRowsChanged() {
  rowsChanged();
  notifyChanged();
}

int QVList::countMarkedRowsLocked() const {
  return static_cast<int>(std::count_if(rows_.begin(), rows_.end(), [](TQVListTrack const& r) { return r.ins; }));
}

// ---- rows -------------------------------------------------------------------------------------

void QVList::addLine(TQVListTrack row, int index, bool callback, bool lock) {
  if (lock) lock_.enterExclusive();
  addLineLocked(std::move(row), index);
  rowsChanged();
  if (lock) {
    lock_.leaveExclusive();
    refreshPending.store(true, std::memory_order_relaxed);
  }
  if (callback) callListChangedCallback();
}

void QVList::appendRows(QVListRows rows) {
  // A list is in the registry from its creation, so a track changed on another thread while
  // the library loads already looks through its rows.
  QVExclusiveLock guard(lock_);
  if (filtering_ || !rows_.empty()) {
    for (TQVListTrack& row : rows) addLineLocked(std::move(row), -1);
  } else {
    int marked = 0;
    for (TQVListTrack& row : rows) {
      row.sortMarks = 0;
      marked += row.ins ? 1 : 0;
    }
    rows_ = std::move(rows);
    orderBeforeSort_.clear();
    markedCount_.fetch_add(marked, std::memory_order_relaxed);
  }
  rowsChanged();
}

void QVList::addLineLocked(TQVListTrack row, int index) {
  if (index >= static_cast<int>(rows_.size()) || index < 0) index = -1;
  row.sortMarks = 0;
  // The row had no place before the sort, whichever way it comes in.
  orderBeforeSort_.clear();
  if (filtering_) {
    unfilteredRows_.push_back(row);
    QVDatabase* database = QVDatabase::getInstance();
    database->lockDatabaseForReading();
    bool passes = filterItemUsingCurrentFilter(&row);
    database->unlockDatabaseForReading();
    if (!passes) return;
  }
  // Counted only when visible: the marked count is the number of visible marked rows.
  if (row.ins) markedCount_.fetch_add(1, std::memory_order_relaxed);
  if (index < 0) {
    rows_.push_back(std::move(row));
    return;
  }
  rows_.insert(rows_.begin() + index, std::move(row));
  if (nextCursor_ >= index) nextCursor_.fetch_add(1, std::memory_order_relaxed);
}

void QVList::addFile(QVString path, QVString) { QVDatabase::getInstance()->addFile(path, this); }

void QVList::addFolder(QVString path, bool recursive) { QVDatabase::getInstance()->addFolder(path, this, recursive); }

void QVList::eraseUnfilteredRowWithId(int id) {
  auto it = std::find_if(unfilteredRows_.begin(), unfilteredRows_.end(), [id](TQVListTrack const& r) { return r.id == id; });
  if (it != unfilteredRows_.end()) unfilteredRows_.erase(it);
}

void QVList::remove(int index, int, bool callback) {
  {
    QVExclusiveLock guard(lock_);
    if (markedCount_.load(std::memory_order_relaxed) == 0) {
      if (index == -1) index = mainCursor_;
      if (!isRow(index)) return;
      orderBeforeSort_.clear();
      // The next cursor keeps naming its row; when its own row goes and that was the last,
      // it moves up to the new last row.
      int last = static_cast<int>(rows_.size()) - 1;
      int next = nextCursor_;
      if (next > index || (next == index && index == last)) nextCursor_.store(next - 1, std::memory_order_relaxed);
      if (filtering_) eraseUnfilteredRowWithId(rows_[index].id);
      rows_.erase(rows_.begin() + index);
      scrollPending.store(true, std::memory_order_relaxed);
      if (rows_.empty()) {
        mainCursor_.store(-1, std::memory_order_relaxed);
        nextCursor_.store(-1, std::memory_order_relaxed);
        scrollPending.store(false, std::memory_order_relaxed);
      }
    } else {
      QVListRows kept;
      kept.reserve(rows_.size());
      for (TQVListTrack& row : rows_) {
        if (!row.ins) {
          kept.push_back(std::move(row));
        } else if (filtering_) {
          eraseUnfilteredRowWithId(row.id);
        }
      }
      rows_ = std::move(kept);
      markedCount_.store(0, std::memory_order_relaxed);
      mainCursor_.store(-1, std::memory_order_relaxed);
      nextCursor_.store(-1, std::memory_order_relaxed);
      orderBeforeSort_.clear();
    }
  }
  rowsChanged();
  if (callback) callListChangedCallback();
  refreshPending.store(true, std::memory_order_relaxed);
}

void QVList::addAllLinesToList(QVList* target, bool markedOnly) {
  if (!target) return;
  // Copied out first and appended after: appending a list to itself then neither deadlocks
  // nor walks rows it is adding, and two lists copied into each other cannot wait on each
  // other's lock.
  QVListRows copies;
  {
    QVSharedLock guard(lock_);
    if (!markedOnly) {
      copies = rows_;
    } else if (markedCount_.load(std::memory_order_relaxed) == 0) {
      if (isRow(mainCursor_)) copies.push_back(rows_[mainCursor_]);
    } else {
      for (TQVListTrack const& row : rows_) {
        if (!row.ins) continue;
        copies.push_back(row);
        copies.back().ins = false;
      }
    }
  }
  {
    QVExclusiveLock guard(target->lock_);
    for (TQVListTrack& row : copies) target->addLineLocked(std::move(row), -1);
    target->orderBeforeSort_.clear();
  }
  target->rowsChanged();
  target->refreshPending.store(true, std::memory_order_relaxed);
  target->callListChangedCallback();
}

void QVList::clearForNewContentLocked() {
  savedMainCursor_ = -1;
  savedNextCursor_ = -1;
  mainCursor_.store(-1, std::memory_order_relaxed);
  nextCursor_.store(-1, std::memory_order_relaxed);
  orderBeforeSort_.clear();
}

void QVList::showPassingRowsLocked() {
  rows_.clear();
  QVDatabase* database = QVDatabase::getInstance();
  database->lockDatabaseForReading();
  for (TQVListTrack const& row : unfilteredRows_) {
    if (filterItemUsingCurrentFilter(&row)) rows_.push_back(row);
  }
  database->unlockDatabaseForReading();
}

void QVList::setContentFrom(QVListRows* rows) {
  if (!rows) return;
  {
    QVExclusiveLock guard(lock_);
    clearForNewContentLocked();
    rows_.clear();
    unfilteredRows_.clear();
    if (filtering_) {
      unfilteredRows_ = std::move(*rows);
      showPassingRowsLocked();
    } else {
      rows_ = std::move(*rows);
    }
    for (TQVListTrack& row : rows_) row.sortMarks = 0;
    markedCount_.store(countMarkedRowsLocked(), std::memory_order_relaxed);
  }
  rows->clear();
  notifyRowsChanged();
}

void QVList::setContentFromIds(std::span<int const> ids) {
  // Made before the lock is taken: a view drawing the list meanwhile waits only for the swap,
  // never for memory being filled. A large list's rows take the memory that large arrays freed
  // last (QVHugeVector), the list's own last rows among them, which go back once swapped out.
  QVListRows fresh(ids.size());
  for (size_t i = 0; i < ids.size(); ++i) fresh[i].id = ids[i];
  {
    QVExclusiveLock guard(lock_);
    clearForNewContentLocked();
    if (filtering_) {
      unfilteredRows_.swap(fresh);
      showPassingRowsLocked();
    } else {
      unfilteredRows_.clear();
      rows_.swap(fresh);
    }
    markedCount_.store(0, std::memory_order_relaxed);
  }
  fresh = QVListRows();  // the rows before, let go with no lock held
  notifyRowsChanged();
}

bool QVList::getRowData(int index, TQVListTrack* out) {
  QVSharedLock guard(lock_);
  if (!isRow(index)) return false;
  if (out) *out = rows_[index];
  return true;
}

bool QVList::getRowDataFull(int index, TQVListTrack* row, TQVDatabaseTrack* record) {
  if (!row || !record) return false;
  if (!getRowData(index, row)) return false;
  return QVDatabase::getInstance()->getTrackIdData(row->id, record);
}

void QVList::setSingerName(int index, QVString const& singer) {
  {
    QVExclusiveLock guard(lock_);
    if (index == -1) index = mainCursor_;
    if (!isRow(index)) return;
    rows_[index].singer = singer;
  }
  refreshPending.store(true, std::memory_order_relaxed);
}

QVString QVList::getSingerName(int index) {
  QVSharedLock guard(lock_);
  if (index == -1) index = mainCursor_;
  return isRow(index) ? rows_[index].singer : QVString();
}

void QVList::setHighlight(int hid, int index) {
  std::vector<int> ids;
  {
    QVSharedLock guard(lock_);
    if (markedCount_.load(std::memory_order_relaxed) == 0) {
      if (index == -1) index = mainCursor_;
      if (isRow(index)) ids.push_back(rows_[index].id);
    } else {
      for (TQVListTrack const& row : rows_) {
        if (row.ins) ids.push_back(row.id);
      }
    }
  }
  // The database marks rows dirty through the registry, which takes list locks: it is called
  // with this list's lock released.
  QVDatabase* database = QVDatabase::getInstance();
  for (int id : ids) {
    if (id >= 0) database->setHighlight(id, hid);
  }
}

// ---- cursors ------------------------------------------------------------------------------------

int QVList::clampCursor(int index, size_t rowCount) {
  if (index == -1 || rowCount == 0) return -1;
  return std::clamp(index, 0, static_cast<int>(rowCount) - 1);
}

void QVList::setMainCursor(int index, bool scroll, bool lock) {
  if (lock) lock_.enterExclusive();
  mainCursor_.store(clampCursor(index, rows_.size()), std::memory_order_relaxed);
  if (lock) lock_.leaveExclusive();
  refreshPending.store(true, std::memory_order_relaxed);
  if (scroll) scrollPending.store(true, std::memory_order_relaxed);
}

void QVList::setNextCursor(int index, bool lock) {
  if (lock) lock_.enterExclusive();
  nextCursor_.store(clampCursor(index, rows_.size()), std::memory_order_relaxed);
  if (lock) lock_.leaveExclusive();
  refreshPending.store(true, std::memory_order_relaxed);
}

int QVList::getCount() {
  QVSharedLock guard(lock_);
  return static_cast<int>(rows_.size());
}

// ---- marks ----------------------------------------------------------------------------------------

namespace {

// Applies one mark change; returns the change of the marked count.
int applyMark(TQVListTrack& row, int how) {
  bool before = row.ins;
  row.ins = how == -1 ? !before : how != 0;
  return static_cast<int>(row.ins) - static_cast<int>(before);
}

}  // namespace

void QVList::insert(int index, int how) {
  {
    QVExclusiveLock guard(lock_);
    if (index == -1) index = mainCursor_;
    if (!isRow(index)) return;
    markedCount_.fetch_add(applyMark(rows_[index], how), std::memory_order_relaxed);
    if (!rows_[index].ins && index == mainCursor_) mainCursor_.store(-1, std::memory_order_relaxed);
  }
  refreshPending.store(true, std::memory_order_relaxed);
}

void QVList::insertLines(int from, int to, int how) {
  {
    QVExclusiveLock guard(lock_);
    int last = static_cast<int>(rows_.size()) - 1;
    if (from == -1) from = 0;
    if (to == -1) to = last;
    from = std::max(from, 0);
    to = std::min(to, last);
    int delta = 0;
    for (int i = from; i <= to; ++i) delta += applyMark(rows_[i], how);
    markedCount_.fetch_add(delta, std::memory_order_relaxed);
  }
  refreshPending.store(true, std::memory_order_relaxed);
}

void QVList::insertAll(bool clear) {
  {
    QVExclusiveLock guard(lock_);
    for (TQVListTrack& row : rows_) row.ins = !clear;
    markedCount_.store(clear ? 0 : static_cast<int>(rows_.size()), std::memory_order_relaxed);
  }
  refreshPending.store(true, std::memory_order_relaxed);
}

int QVList::getFirstInsertedLine() {
  QVSharedLock guard(lock_);
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].ins) return static_cast<int>(i);
  }
  return -1;
}

int QVList::getLastInsertedLine() {
  QVSharedLock guard(lock_);
  for (size_t i = rows_.size(); i-- > 0;) {
    if (rows_[i].ins) return static_cast<int>(i);
  }
  return -1;
}

// ---- enumeration ----------------------------------------------------------------------------------

void QVList::startEnumeration(bool markedOnly) {
  // The position is one per list: a second enumerating thread waits for the first to stop.
  // No lock of the list is held until then: a walker that read this list again (or marked its
  // rows dirty) while holding its shared lock would wait behind any writer queued meanwhile,
  // and that writer behind it.
  enumerationOwner_.lock();
  enumerationRows_.clear();
  enumerationPos_ = 0;
  QVSharedLock guard(lock_);
  if (!markedOnly) {
    enumerationRows_ = rows_;
    return;
  }
  for (TQVListTrack const& row : rows_) {
    if (row.ins) enumerationRows_.push_back(row);
  }
}

bool QVList::getNextEnumerationElement(TQVListTrack* out) {
  if (!out || enumerationPos_ >= enumerationRows_.size()) return false;
  *out = enumerationRows_[enumerationPos_++];
  return true;
}

bool QVList::getNextEnumerationElementFull(TQVListTrack* row, TQVDatabaseTrack* record) {
  if (!record) return false;
  TQVListTrack local;
  if (!row) row = &local;
  if (!getNextEnumerationElement(row)) return false;
  return QVDatabase::getInstance()->getTrackIdData(row->id, record);
}

void QVList::stopEnumeration() {
  enumerationRows_.clear();
  enumerationOwner_.unlock();
}
