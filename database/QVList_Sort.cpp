// Sorting by a tag column, putting back the order from before the first sort, and shuffling.
//
// A sort of a long list takes a while (100 000 rows: the collation of every distinct title),
// and the views draw the list's rows meanwhile. So the order is worked out from a copy of the
// row ids with the list's lock let go (QVDatabase::sortOrder), and applied under the lock
// exclusive only if the rows are still those ids; otherwise it is worked out again, the last
// time under the lock.
#include <algorithm>
#include <numeric>

#include "database/QVDatabase.h"
#include "database/QVList.h"

namespace {

constexpr int kMainCursorMark = 1;
constexpr int kNextCursorMark = 2;
constexpr int kUnlockedTries = 3;

std::vector<int> idsOf(QVListRows const& rows) {
  std::vector<int> ids(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) ids[i] = rows[i].id;
  return ids;
}

bool sameIds(QVListRows const& rows, std::vector<int> const& ids) {
  if (rows.size() != ids.size()) return false;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].id != ids[i]) return false;
  }
  return true;
}

}  // namespace

void QVList::sort(TagFieldTypes column, bool ascending) {
  QVDatabase* database = QVDatabase::getInstance();
  std::vector<uint32_t> order;
  std::vector<int> ids;
  for (int attempt = 0; attempt < kUnlockedTries; ++attempt) {
    {
      QVSharedLock guard(lock_);
      if (rows_.empty()) return;
      ids = idsOf(rows_);
    }
    order = database->sortOrder(ids, column, ascending);
    QVExclusiveLock guard(lock_);
    if (rows_.empty()) return;
    if (sameIds(rows_, ids)) {
      applySortOrder(order, column, ascending);
      break;
    }
    if (attempt + 1 == kUnlockedTries) {  // the rows keep changing: this time under the lock
      order = database->sortOrder(idsOf(rows_), column, ascending);
      applySortOrder(order, column, ascending);
    }
  }
  notifyRowsChanged();
}

void QVList::applySortOrder(std::vector<uint32_t> const& order, TagFieldTypes column, bool ascending) {
  if (savedOrder_.empty()) savedOrder_ = rows_;
  if (isRow(mainCursor_)) rows_[mainCursor_].sortMarks |= kMainCursorMark;
  if (isRow(nextCursor_)) rows_[nextCursor_].sortMarks |= kNextCursorMark;
  sortDirection.store(ascending ? 1 : -1, std::memory_order_relaxed);
  sortColumn.store(column, std::memory_order_relaxed);
  QVListRows sorted;
  sorted.reserve(rows_.size());
  for (uint32_t i : order) sorted.push_back(std::move(rows_[i]));
  rows_ = std::move(sorted);

  int main = -1;
  int next = -1;
  for (int i = 0; i < static_cast<int>(rows_.size()) && (main < 0 || next < 0); ++i) {
    int const marks = rows_[i].sortMarks;
    if (main < 0 && (marks & kMainCursorMark)) main = i;
    if (next < 0 && (marks & kNextCursorMark)) next = i;
  }
  // Every mark goes: one left behind would move a cursor in a later sort.
  for (TQVListTrack& row : rows_) row.sortMarks = 0;
  mainCursor_.store(main, std::memory_order_relaxed);
  nextCursor_.store(next, std::memory_order_relaxed);
}

bool QVList::canResetSortOrder() {
  QVSharedLock guard(lock_);
  return !savedOrder_.empty();
}

void QVList::resetSortOrder() {
  {
    QVExclusiveLock guard(lock_);
    if (savedOrder_.empty()) return;
    rows_ = std::move(savedOrder_);
    savedOrder_.clear();
    markedCount_.store(countMarkedRowsLocked(), std::memory_order_relaxed);
  }
  notifyRowsChanged();
}

void QVList::shuffle() {
  thread_local std::mt19937_64 random{std::random_device{}()};
  shuffle(random);
}

void QVList::shuffle(std::mt19937_64& random) {
  {
    QVExclusiveLock guard(lock_);
    if (!savedOrder_.empty()) savedOrder_ = rows_;
    // Fisher-Yates, from the end.
    for (size_t i = rows_.size(); i > 1; --i) {
      std::uniform_int_distribution<size_t> pick(0, i - 1);
      std::swap(rows_[i - 1], rows_[pick(random)]);
    }
  }
  notifyRowsChanged();
}
