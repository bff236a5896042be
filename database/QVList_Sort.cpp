// Sorting by a tag column, putting back the order from before the first sort, and shuffling.
//
// A sort of a long list takes a while (100 000 rows: the collation of every distinct title),
// and the views draw the list's rows meanwhile. So the order is worked out from the rows'
// track ids with the list's lock let go (QVDatabase::sortOrder), and the rows are put in it
// under the lock exclusive, in place, only if they are still rows of those tracks in that
// order; the views draw the old order until then. The rows themselves are not copied: a mark
// or a singer set meanwhile moves with its row. Otherwise it is worked out again, the last
// time under the lock.
#include <algorithm>

#include "database/QVDatabase.h"
#include "database/QVList.h"

namespace {

constexpr int kUnlockedTries = 3;

std::vector<int> idsOf(QVListRows const& rows) {
  std::vector<int> ids(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) ids[i] = rows[i].id;
  return ids;
}

bool rowsOfTracks(QVListRows const& rows, std::vector<int> const& ids) {
  return rows.size() == ids.size() &&
         std::equal(rows.begin(), rows.end(), ids.begin(), [](TQVListTrack const& row, int id) { return row.id == id; });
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
  for (int attempt = 0;; ++attempt) {
    std::vector<int> ids;
    {
      QVSharedLock guard(lock_);
      if (rows_.empty()) return;
      ids = idsOf(rows_);
    }
    std::vector<uint32_t> order = database->sortOrder(ids, column, ascending);
    QVExclusiveLock guard(lock_);
    if (rows_.empty()) return;
    if (!rowsOfTracks(rows_, ids)) {
      if (attempt + 1 < kUnlockedTries) continue;
      // The rows keep changing: this time under the lock.
      order = database->sortOrder(idsOf(rows_), column, ascending);
    }
    placeSorted(std::move(order), column, ascending);
    break;
  }
  notifyRowsChanged();
}

void QVList::placeSorted(std::vector<uint32_t> order, TagFieldTypes column, bool ascending) {
  sortDirection.store(ascending ? 1 : -1, std::memory_order_relaxed);
  sortColumn.store(column, std::memory_order_relaxed);
  mainCursor_.store(positionIn(order, mainCursor_), std::memory_order_relaxed);
  nextCursor_.store(positionIn(order, nextCursor_), std::memory_order_relaxed);
  roworder::permute(rows_, order);
  orderBeforeSort_.rowsSorted(std::move(order));
}

bool QVList::canResetSortOrder() {
  QVSharedLock guard(lock_);
  return !orderBeforeSort_.empty();
}

void QVList::resetSortOrder() {
  {
    QVExclusiveLock guard(lock_);
    if (!orderBeforeSort_.restore(rows_)) return;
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
    orderBeforeSort_.startFromCurrent();
    // Fisher-Yates, from the end.
    for (size_t i = rows_.size(); i > 1; --i) {
      std::uniform_int_distribution<size_t> pick(0, i - 1);
      size_t const other = pick(random);
      std::swap(rows_[i - 1], rows_[other]);
      orderBeforeSort_.rowsSwapped(i - 1, other);
    }
  }
  notifyRowsChanged();
}
