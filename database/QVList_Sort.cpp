// Sorting by a tag column, putting back the order from before the first sort, and shuffling.
// The sort keys are taken from the records under the database lock (shared, inside the
// list's lock) once per row, then the rows are sorted by them: a row's record is read once,
// not once per comparison, and a row whose track is not stored sorts as empty texts
// without a record being made for it.
#include <algorithm>
#include <numeric>

#include "common/NumberText.h"
#include "database/QVDatabase.h"
#include "database/QVList.h"

namespace {

constexpr int kMainCursorMark = 1;
constexpr int kNextCursorMark = 2;

// The comparator of a sort: by number for the tempo column, by the locale's case-blind
// collation for every other.
struct QVListCustomSort {
  std::vector<QVString> const* texts;
  std::vector<double> const* numbers;
  bool numeric;
  bool ascending;

  bool operator()(size_t a, size_t b) const {
    int order;
    if (numeric) {
      double x = (*numbers)[a];
      double y = (*numbers)[b];
      order = x < y ? -1 : (x > y ? 1 : 0);
    } else {
      order = (*texts)[a].icmp((*texts)[b]);
    }
    return ascending ? order < 0 : order > 0;
  }
};

}  // namespace

void QVList::sort(TagFieldTypes column, bool ascending) {
  {
    QVExclusiveLock guard(lock_);
    if (rows_.empty()) return;
    if (savedOrder_.empty()) savedOrder_ = rows_;
    if (isRow(mainCursor_)) rows_[mainCursor_].sortMarks |= kMainCursorMark;
    if (isRow(nextCursor_)) rows_[nextCursor_].sortMarks |= kNextCursorMark;
    mainCursor_.store(-1, std::memory_order_relaxed);
    nextCursor_.store(-1, std::memory_order_relaxed);
    sortDirection.store(ascending ? 1 : -1, std::memory_order_relaxed);
    sortColumn.store(column, std::memory_order_relaxed);

    bool numeric = column == TagFieldTypes::bpmt;
    size_t count = rows_.size();
    std::vector<QVString> texts(numeric ? 0 : count);
    std::vector<double> numbers(numeric ? count : 0);
    {
      QVDatabase* database = QVDatabase::getInstance();
      database->lockDatabaseForReading();
      for (size_t i = 0; i < count; ++i) {
        TQVDatabaseTrack const* record = database->getTrackIdDataUnsafe(rows_[i].id, false);
        if (!record) continue;  // sorts as empty texts
        QVString const& text = record->tag(column);
        if (numeric) {
          numbers[i] = text.isEmpty() ? 0 : numtext::leadingDouble(text.toStdString().c_str());
        } else {
          texts[i] = text;
        }
      }
      database->unlockDatabaseForReading();
    }
    std::vector<size_t> order(count);
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), QVListCustomSort{&texts, &numbers, numeric, ascending});
    QVListRows sorted;
    sorted.reserve(count);
    for (size_t i : order) sorted.push_back(std::move(rows_[i]));
    rows_ = std::move(sorted);

    int main = -1;
    int next = -1;
    for (int i = 0; i < static_cast<int>(rows_.size()) && (main < 0 || next < 0); ++i) {
      int& marks = rows_[i].sortMarks;
      if (main < 0 && (marks & kMainCursorMark)) main = i;
      if (next < 0 && (marks & kNextCursorMark)) next = i;
      marks = 0;
    }
    // Marks left behind a stop are cleared too: they would move a cursor in a later sort.
    for (TQVListTrack& row : rows_) row.sortMarks = 0;
    mainCursor_.store(main, std::memory_order_relaxed);
    nextCursor_.store(next, std::memory_order_relaxed);
  }
  notifyChanged();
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
  notifyChanged();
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
  notifyChanged();
}
