// The filter: the row test, the operations that switch filtering on and off, and the same for
// every registered list at once. While a list filters, `rows_` holds the passing rows and
// `unfilteredRows_` all of them; the row operations of QVList.cpp keep both up to date.
#include <algorithm>

#include "common/NumberText.h"
#include "database/QVDatabase.h"
#include "database/QVList.h"

namespace {

// A bound of 0 or less is no bound.
bool withinBounds(double value, int min, int max) {
  // A track without the value comes in as -1, so it fails a lower bound but passes when only an
  // upper one is set: -1 against min 1980 is out, against max 1990 alone it is in.
  if (min > 0 && value < min) return false;
  if (max > 0 && value > max) return false;
  return true;
}

// The number a stored text starts with, read the same whatever the process locale; -1 when
// empty.
double leadingNumber(std::string_view text) {
  if (text.empty()) return -1;
  return numtext::leadingDouble(std::string(text).c_str());
}

// An empty wanted text means the filter does not ask for this field.
bool sameTextNoCase(std::string const& want, std::string_view have) {
  return want.empty() || QVString::icmpUtf8(want, have) == 0;
}

}  // namespace

// Every test has to pass, and the first that fails ends it. It takes no lock itself: filter()
// calls it with the list's lock and the database's read lock held. Without an active filter every
// row passes, before the row is even looked at.
bool QVList::filterItemUsingCurrentFilter(TQVListTrack const* row) {
  if (!filtering_) return true;
  if (!row) return false;
  QVDatabase* database = QVDatabase::getInstance();
  QVStoredTrack const* record = database->getTrackIdDataUnsafe(row->id, false);
  if (!record) return false;
  if (filterMediaType_ >= 0 && record->mediatype != filterMediaType_) return false;
  if (filterOnlyNew_ && !record->has(QVStoredTrack::kIsNew)) return false;
  // The year is read as a whole number, the BPM below with its fraction.
  if (filterYearMin_ > 0 || filterYearMax_ > 0) {
    std::string const year(database->storedText(record->tag(TagFieldTypes::year)));
    double value = year.empty() ? -1 : static_cast<double>(numtext::leadingInt(year.c_str()));
    if (!withinBounds(value, filterYearMin_, filterYearMax_)) return false;
  }
  if (filterBpmMin_ > 0 || filterBpmMax_ > 0) {
    if (!withinBounds(leadingNumber(database->storedText(record->tag(TagFieldTypes::bpmt))), filterBpmMin_,
                      filterBpmMax_)) {
      return false;
    }
  }
  if (!sameTextNoCase(filterArtist_, database->storedText(record->tag(TagFieldTypes::arti)))) return false;
  if (!sameTextNoCase(filterAlbum_, database->storedText(record->tag(TagFieldTypes::albm)))) return false;
  // The wanted genres end at the first negative entry or at kMaxFilterGenres. One hit in the
  // track's three genres is enough: wanted 5, 9, -1 and a track with genre 9 passes at the second
  // entry.
  if (filterGenres_[0] >= 0) {
    bool wanted = false;
    for (int i = 0; i < kMaxFilterGenres && filterGenres_[i] >= 0 && !wanted; ++i) {
      int g = filterGenres_[i];
      wanted = g == record->gnr[0] || g == record->gnr[1] || g == record->gnr[2];
    }
    if (!wanted) return false;
  }
  // A row whose added time is negative passes whatever the bounds. Both bounds are inclusive, and
  // a negative bound is open.
  if (row->added >= 0) {
    if (filterAddedFrom_ >= 0 && row->added < filterAddedFrom_) return false;
    if (filterAddedTo_ >= 0 && row->added > filterAddedTo_) return false;
  }
  return true;
}

void QVList::filter(int const* genres, int mediaType, int yearMin, int yearMax, int bpmMin, int bpmMax,
                    QVString const& artist, QVString const& album, bool onlyNew, int64_t addedFrom, int64_t addedTo,
                    bool sticky) {
  {
    QVExclusiveLock guard(lock_);
    // While a sticky filter is on, only another sticky one may replace it. A refused call changes
    // nothing and notifies nobody.
    if (!allowFiltering_ || (filtering_ && stickyFilter_ && !sticky)) return;
    stickyFilter_ = sticky;
    int count = 0;
    if (genres && genres[0] >= 0) {
      while (count < kMaxFilterGenres && genres[count] >= 0) {
        filterGenres_[count] = genres[count];
        ++count;
      }
    }
    // A full array carries no end mark; the loop that reads it stops at kMaxFilterGenres as well.
    if (count < kMaxFilterGenres) filterGenres_[count] = -1;
    filterMediaType_ = mediaType;
    filterYearMin_ = yearMin;
    filterYearMax_ = yearMax;
    filterBpmMin_ = bpmMin;
    filterBpmMax_ = bpmMax;
    filterArtist_ = artist.toStdString();
    filterAlbum_ = album.toStdString();
    filterOnlyNew_ = onlyNew;
    filterAddedFrom_ = addedFrom;
    filterAddedTo_ = addedTo;

    for (TQVListTrack& row : rows_) row.ins = false;
    markedCount_.store(0, std::memory_order_relaxed);
    if (!filtering_) {
      // A second filter starts again from the full content, and ending it goes back to the
      // cursors from before the first.
      unfilteredRows_ = rows_;
      savedMainCursor_ = mainCursor_;
      savedNextCursor_ = nextCursor_;
    }
    rows_.clear();
    // The saved order belongs to the rows that were just cleared and cannot be applied to the
    // filtered ones.
    orderBeforeSort_.clear();
    // Has to be set before the loop: the row test lets everything through while this is false.
    filtering_ = true;
    QVDatabase* database = QVDatabase::getInstance();
    database->lockDatabaseForReading();
    for (TQVListTrack const& row : unfilteredRows_) {
      if (filterItemUsingCurrentFilter(&row)) {
        rows_.push_back(row);
        rows_.back().ins = false;
      }
    }
    database->unlockDatabaseForReading();
    // The old positions counted in the previous rows and would now point at other tracks.
    mainCursor_.store(-1, std::memory_order_relaxed);
    nextCursor_.store(-1, std::memory_order_relaxed);
  }
  notifyChanged();
}

// Marks are cleared and a refresh is requested even when no filter is on or a sticky one stays;
// only an actual end notifies.
void QVList::endFiltering(bool force) {
  {
    QVExclusiveLock guard(lock_);
    for (TQVListTrack& row : rows_) row.ins = false;
    markedCount_.store(0, std::memory_order_relaxed);
    refreshPending.store(true, std::memory_order_relaxed);
    if (!filtering_ || (stickyFilter_ && !force)) return;
    stickyFilter_ = false;
    filtering_ = false;
    rows_ = std::move(unfilteredRows_);
    unfilteredRows_.clear();
    // The full rows carry their own mark flags, and the count is already 0, so these have to be
    // cleared too.
    for (TQVListTrack& row : rows_) row.ins = false;
    orderBeforeSort_.clear();
    // Rows may have been removed during the filter, so the saved positions are fitted to the
    // present size.
    nextCursor_.store(clampCursor(savedNextCursor_, rows_.size()), std::memory_order_relaxed);
    mainCursor_.store(clampCursor(savedMainCursor_, rows_.size()), std::memory_order_relaxed);
    scrollPending.store(true, std::memory_order_relaxed);
  }
  notifyChanged();
}

// Only later calls of filter() are refused; a filter already on stays on.
void QVList::setAllowFiltering(bool allow) {
  QVExclusiveLock guard(lock_);
  allowFiltering_ = allow;
}

// The registry stays locked for the whole round, and each list takes its own lock inside it:
// registry first, then list.
void QVList::filterAllLists(int const* genres, int mediaType, int yearMin, int yearMax, int bpmMin, int bpmMax,
                            QVString const& artist, QVString const& album, bool onlyNew, int64_t addedFrom,
                            int64_t addedTo, bool sticky) {
  QVSharedLock registryGuard(registryLock());
  for (QVList* list : registry()) {
    list->filter(genres, mediaType, yearMin, yearMax, bpmMin, bpmMax, artist, album, onlyNew, addedFrom, addedTo,
                 sticky);
  }
}

void QVList::endFilteringForAllLists(bool force) {
  QVSharedLock registryGuard(registryLock());
  for (QVList* list : registry()) list->endFiltering(force);
}
