// Sorting by a tag column, putting back the order from before the first sort, and shuffling.
//
// A sort of a long list takes a while (100 000 rows: the collation of every distinct title),
// and the views draw the list's rows meanwhile. So the sorted rows are built from a copy of
// the rows with the list's lock let go (QVDatabase::sortOrder), and swapped in under the lock
// exclusive only if the rows are still those of the copy, marks and singers included; the
// views draw the old order until then. Otherwise it is worked out again, the last time under
// the lock.
#include <algorithm>
#include <numeric>

#include "database/QVDatabase.h"
#include "database/QVList.h"

namespace {

constexpr int kUnlockedTries = 3;

std::vector<int> idsOf(QVListRows const& rows) {
  std::vector<int> ids(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) ids[i] = rows[i].id;
  return ids;
}

// Puts the rows in the order worked out for them: the row at order[k] goes to k. In place,
// one cycle of the permutation at a time: a second copy of a long list would cost as much
// again in fresh memory.
void permute(QVListRows& rows, std::vector<uint32_t> const& order) {
  std::vector<bool> placed(rows.size(), false);
  for (size_t start = 0; start < rows.size(); ++start) {
    if (placed[start]) continue;
    TQVListTrack held = std::move(rows[start]);
    for (size_t at = start;;) {
      placed[at] = true;
      size_t const from = order[at];
      if (from == start) {
        rows[at] = std::move(held);
        break;
      }
      rows[at] = std::move(rows[from]);
      at = from;
    }
  }
}

// The rows are still those `sorted` was made of by `order`, marks and singers included: a mark
// or a singer set meanwhile must not be undone by swapping in the copy.
bool stillTheRowsOf(QVListRows const& rows, QVListRows const& sorted, std::vector<uint32_t> const& order) {
  if (rows.size() != sorted.size()) return false;
  for (size_t k = 0; k < sorted.size(); ++k) {
    TQVListTrack const& was = rows[order[k]];
    TQVListTrack const& copy = sorted[k];
    if (was.id != copy.id || was.ins != copy.ins || was.added != copy.added || !(was.singer == copy.singer))
      return false;
  }
  return true;
}

// Where the row at `index` went: cursors follow their row, -1 stays -1.
int positionIn(std::vector<uint32_t> const& order, int index) {
  if (index < 0) return -1;
  auto const at = std::find(order.begin(), order.end(), static_cast<uint32_t>(index));
  return at == order.end() ? -1 : static_cast<int>(at - order.begin());
}

}  // namespace

void QVList::sort(TagFieldTypes column, bool ascending) {
  QVDatabase* database = QVDatabase::getInstance();
  QVListRows replaced;  // freed after the lock is let go
  for (int attempt = 0;; ++attempt) {
    QVListRows sorted;
    {
      QVSharedLock guard(lock_);
      if (rows_.empty()) return;
      sorted = rows_;
    }
    std::vector<uint32_t> order = database->sortOrder(idsOf(sorted), column, ascending);
    permute(sorted, order);
    QVExclusiveLock guard(lock_);
    if (rows_.empty()) return;
    if (!stillTheRowsOf(rows_, sorted, order)) {
      if (attempt + 1 < kUnlockedTries) continue;
      // The rows keep changing: this time under the lock.
      order = database->sortOrder(idsOf(rows_), column, ascending);
      sorted = rows_;
      permute(sorted, order);
    }
    replaced = placeSorted(std::move(sorted), order, column, ascending);
    break;
  }
  notifyRowsChanged();
}

QVListRows QVList::placeSorted(QVListRows sorted, std::vector<uint32_t> const& order, TagFieldTypes column,
                               bool ascending) {
  sortDirection.store(ascending ? 1 : -1, std::memory_order_relaxed);
  sortColumn.store(column, std::memory_order_relaxed);
  mainCursor_.store(positionIn(order, mainCursor_), std::memory_order_relaxed);
  nextCursor_.store(positionIn(order, nextCursor_), std::memory_order_relaxed);
  QVListRows replaced = std::move(rows_);
  rows_ = std::move(sorted);
  if (savedOrder_.empty()) savedOrder_.swap(replaced);
  return replaced;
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
