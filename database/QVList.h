// QVList: one list of the library browser (the Database view, History, search results,
// playlists, the automix side list, folder views). Rows name tracks by id; the records stay in
// QVDatabase. A list carries the selected row (main cursor), the row to play next (next
// cursor), per-row marks for multi-selection, a change callback through which its owner
// refreshes views, and flags the views poll.
//
// Every list lives in one process-wide registry, so the database can mark, purge or filter all
// lists at once.
//
// Threads: the main thread, the render thread (drawing rows), the database worker (adding
// rows), the analysis threads (History appends, enumeration) and the deck threads (marking
// rows dirty). The change callback runs on whichever thread changed the list.
//
// Locks: registry lock, then a list's lock, then the database lock. A list never holds its
// lock while waiting for another list's: copying rows between lists copies them out first.
// The cursors, the marked count and the view flags are atomics read without the lock; they are
// hints for the views, written under the lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <random>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/QVCriticalSection.h"
#include "common/QVHugePageAllocator.h"
#include "common/QVString.h"
#include "database/OrderBeforeSort.h"
#include "database/TagFieldTypes.h"

struct TQVDatabaseTrack;

struct TQVListTrack {
  int id = -1;
  bool ins = false;  // marked
  int sortMarks = 0;  // scratch bits used inside a sort only; 0 everywhere else
  int64_t added = -1;  // seconds since 1970 the row was added; -1 = none
  QVString singer;  // karaoke singer; never stored
};

// In huge pages once large: a search's first letter fills a list of up to the whole library.
using QVListRows = QVHugeVector<TQVListTrack>;

class QVList {
 public:
  using ListChangedCallback = void (*)(QVList*);

  // Registry.
  static QVList* create(QVString const& name, bool persistent, int type, int subtype);
  // Leaves the registry without deleting the list; false for null or a list not registered.
  // Returns once no withRegisteredList use of it is in progress, so the owner may delete it at
  // once: it must not be called from inside such a use (a change callback run by the worker).
  static bool removeList(QVList* list);
  // Flags for redraw every list that shows a row of this track.
  static void markRowsAsDirty(int id);
  // Removes the rows of these tracks from every registered list. Returns how many lists changed.
  static int purgeRowsOfAllLists(std::unordered_set<int> const& removedIds);
  // Runs `use` on the registered list with this serial; false, without calling `use`, when no
  // registered list has it (the list was removed). removeList waits for a `use` in progress, so
  // the list is not deleted under it; no registry lock is held while `use` runs. For work that
  // outlives the call that asked for it (the database worker's adds), which keeps the serial,
  // never the pointer. `use` must not remove this list.
  template <typename Use>
  static bool withRegisteredList(uint64_t serial, Use&& use) {
    QVList* found = findRegistered(serial);
    if (!found) return false;
    use(found);
    if (found->users_.fetch_sub(1, std::memory_order_acq_rel) == 1) found->users_.notify_all();
    return true;
  }
  // Unique for the life of the process, never reused (a pointer would be by a later list).
  uint64_t serial() const { return serial_; }

  ~QVList();
  QVList(QVList const&) = delete;
  QVList& operator=(QVList const&) = delete;

  // Set by the owner at any time while other threads may be calling it.
  std::atomic<ListChangedCallback> listChangedCallback{nullptr};
  QVString name;  // set at creation; rename() changes it under the lock
  // A new name, taken under the list's lock (the saver reads it there) and saved with the file.
  void rename(QVString const& newName);
  int type = 0;
  int subtype = 0;
  bool persistent = false;
  // Read by the views and written by their owners without the list's lock: hints only.
  std::atomic<TagFieldTypes> sortColumn{TagFieldTypes::numb};  // numb = not sorted
  std::atomic<int> sortDirection{1};                            // +1 ascending, -1 descending
  std::atomic<bool> refreshPending{true};                       // the views should redraw
  std::atomic<bool> scrollPending{false};                       // ... and scroll to the main cursor

  void clear();
  void callListChangedCallback();
  bool needsRefresh() { return refreshPending.exchange(false, std::memory_order_relaxed); }
  bool needsScrollToCursor() { return scrollPending.exchange(false, std::memory_order_relaxed); }

  // Rows.
  void addLine(TQVListTrack row, int index, bool callback, bool lock);
  // Rows added at the end in one step, under the list's lock: for filling a list no view
  // shows yet (a load).
  void appendRows(QVListRows rows);
  void addFile(QVString path, QVString ignored);
  void addFolder(QVString path, bool recursive);
  void remove(int index, int ignored, bool callback);
  void addAllLinesToList(QVList* target, bool markedOnly);
  void setContentFrom(QVListRows* rows);
  // The same for rows made of these track ids (not marked, no time added, no singer), made
  // before the list's lock is taken, in memory that large arrays gave back (a search that
  // fills the list as the user types takes what the last one freed).
  void setContentFromIds(std::span<int const> ids);
  bool getRowData(int index, TQVListTrack* out);
  bool getRowDataFull(int index, TQVListTrack* row, TQVDatabaseTrack* record);
  void moveTo(int from, int to);
  void dragUp();
  void dragDown();
  void dragTop();
  void dragBottom();
  void setSingerName(int index, QVString const& singer);
  QVString getSingerName(int index);
  void setHighlight(int hid, int index);

  // Cursors.
  void setMainCursor(int index, bool scroll, bool lock);
  void setNextCursor(int index, bool lock);
  int getMainCursor() const { return mainCursor_.load(std::memory_order_relaxed); }
  int getNextCursor() const { return nextCursor_.load(std::memory_order_relaxed); }
  int getCount();

  // Marks.
  void insert(int index, int how);
  void insertLines(int from, int to, int how);
  void insertAll(bool clear);
  int getFirstInsertedLine();
  int getLastInsertedLine();
  int getTotalInserted() const { return markedCount_.load(std::memory_order_relaxed); }

  // Enumeration: walks the rows as they were at the start (copied under the shared lock),
  // holding no lock of the list in between, so the walking thread may read or change this list
  // and the database meanwhile. One enumeration of a list at a time.
  void startEnumeration(bool markedOnly);
  bool getNextEnumerationElement(TQVListTrack* out);
  bool getNextEnumerationElementFull(TQVListTrack* row, TQVDatabaseTrack* record);
  void stopEnumeration();

  void resetSortingState() { sortColumn.store(TagFieldTypes::numb, std::memory_order_relaxed); }

  // The row test of the filter; true when not filtering. The caller holds the list's lock and
  // the database lock shared.
  bool filterItemUsingCurrentFilter(TQVListTrack const* row);

  // Filtering (QVList_Filter.cpp). A filter keeps every row aside and shows the passing ones;
  // a sticky filter (the History's date range) gives way only to a forced end. Bounds of 0 or
  // less, a negative media type, empty texts and negative times mean "any"; `genres` is null
  // or ends with a negative value when it holds fewer than 256 ids.
  void filter(int const* genres, int mediaType, int yearMin, int yearMax, int bpmMin, int bpmMax,
              QVString const& artist, QVString const& album, bool onlyNew, int64_t addedFrom, int64_t addedTo,
              bool sticky);
  void endFiltering(bool force);
  void setAllowFiltering(bool allow);
  static void filterAllLists(int const* genres, int mediaType, int yearMin, int yearMax, int bpmMin, int bpmMax,
                             QVString const& artist, QVString const& album, bool onlyNew, int64_t addedFrom,
                             int64_t addedTo, bool sticky);
  static void endFilteringForAllLists(bool force);

  // Sorting and shuffling (QVList_Sort.cpp). The order before the first sort is kept until
  // the rows change otherwise, so that it can be put back.
  void sort(TagFieldTypes column, bool ascending);
  bool canResetSortOrder();
  void resetSortOrder();
  void shuffle();
  void shuffle(std::mt19937_64& random);  // a seeded source, for tests

  // List files (QVList_Files.cpp): ".m3u" and ".vrl" in, ".m3u" out. Imported paths are
  // queued for the database's worker with this list as target, so the rows appear shortly
  // after the call returns.
  bool importList(QVString const& path, bool clearFirst);
  bool exportList(QVString const& path);
  // The file types the import dialog offers.
  static constexpr char const* kImportFileTypes = "List (*.vrl, *.m3u)|*.vrl;*.m3u";

  // The database file. Every persistent list, in registry order, as the file holds it: as it
  // would be with its filter ended (every row, none marked, the cursor from before the
  // filter), whether or not one is applied, so that a save made while the user works leaves
  // the lists alone.
  struct FileImage {
    QVString name;
    int type = 0;
    int subtype = 0;
    int cursor = -1;
    std::vector<std::pair<int, int64_t>> rows;  // id, added
    bool operator==(FileImage const&) const = default;
  };
  static std::vector<FileImage> persistentListImages();
  // A list read from the database file has no order to go back to.
  void dropSavedOrder();
  // Counts the changes of persistent lists' rows, for the database's saver.
  static uint64_t persistentChanges() { return persistentChanges_.load(std::memory_order_relaxed); }

 private:
  QVList() = default;

  static QVCriticalSection& registryLock();
  static std::vector<QVList*>& registry();
  // The registered list with this serial with one more user (withRegisteredList), or null.
  static QVList* findRegistered(uint64_t serial);

  // Callers hold the lock exclusive.
  void addLineLocked(TQVListTrack row, int index);
  void clearForNewContentLocked();
  // The rows the filter lets pass, of all the rows kept aside, become the shown ones.
  void showPassingRowsLocked();
  void eraseUnfilteredRowWithId(int id);
  int countMarkedRowsLocked() const;
  bool isRow(int index) const { return index >= 0 && index < static_cast<int>(rows_.size()); }
  // A cursor kept on one of `rowCount` rows (-1, none, stays -1).
  static int clampCursor(int index, size_t rowCount);
  // Removes these tracks' rows; true when anything was removed.
  bool purgeRows(std::unordered_set<int> const& removedIds);
  // The view must refresh; notifyRowsChanged also tells the saver, where the rows or their
  // order changed (a filter changes neither in the file).
  void notifyChanged();
  void notifyRowsChanged();
  // Puts the rows in `order` (the row at order[k] goes to k), which was worked out for the rows
  // as they are; the caller holds the lock exclusive.
  void placeSorted(std::vector<uint32_t> order, TagFieldTypes column, bool ascending);
  enum class DragTarget { up, down, top, bottom };
  void dragMainCursorRow(DragTarget where);

  uint64_t serial_ = 0;
  std::atomic<int> users_{0};  // withRegisteredList calls in progress
  QVCriticalSection lock_;
  std::atomic<int> mainCursor_{-1};
  std::atomic<int> nextCursor_{-1};
  QVListRows rows_;
  OrderBeforeSort orderBeforeSort_;
  QVListRows unfilteredRows_;
  std::mutex enumerationOwner_;
  QVListRows enumerationRows_;  // the enumerating thread's, between start and stop
  size_t enumerationPos_ = 0;
  std::atomic<int> markedCount_{0};

  // Filter state.
  bool filtering_ = false;
  bool allowFiltering_ = true;
  int savedMainCursor_ = -1;
  int savedNextCursor_ = -1;
  static constexpr int kMaxFilterGenres = 256;
  int filterGenres_[kMaxFilterGenres] = {-1};  // ends at the first negative value
  int filterMediaType_ = -1;
  int filterYearMin_ = 0;
  int filterYearMax_ = 0;
  int filterBpmMin_ = 0;
  int filterBpmMax_ = 0;
  // UTF-8, as the stored texts they are compared with.
  std::string filterArtist_;
  std::string filterAlbum_;
  bool filterOnlyNew_ = false;
  int64_t filterAddedFrom_ = -1;
  int64_t filterAddedTo_ = -1;
  bool stickyFilter_ = false;

  FileImage fileImage();
  // A persistent list's rows, or the list itself (made, named, removed) changed: the database
  // file is behind.
  void rowsChanged() {
    if (persistent) persistentChanges_.fetch_add(1, std::memory_order_relaxed);
  }
  static std::atomic<uint64_t> persistentChanges_;
};
