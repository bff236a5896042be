// QVDatabase: the library, one record per track the user ever added, found by id or by full
// path, plus the word search over it, the History list plays are appended to, and the
// "asyncOpsDB" worker that adds files, runs searches and sorts, and keeps the search index.
//
// Threads: the main thread (views, actions, edits), the analysis threads (updateTrack), each
// deck's disk thread (updateTrackMerge, lookups), the worker, the render thread (list views
// read records), the file's loader and saver threads. Never the audio thread.
//
// Locks: one reader/writer lock guards the records, their texts and the History pointer. It is
// held exclusive only to file or change single records (a load files them one at a time), so
// readers (views, decks, searches) never wait long; what walks the whole library holds it
// shared, and a save holds it only to copy the records (a snapshot) before writing them out
// with no lock at all. The library-wide order is: list registry, then a list, then this lock.
// So nothing here takes a list or registry lock while holding the database lock: plays are
// appended to History, rows are marked dirty and dead rows are purged only after it has been
// released. The search index has a mutex of its own, taken before the database lock.
//
// Ownership: records are stored in compact form (QVTrackStore); callers get copies as
// TQVDatabaseTrack. The History list is not owned. The process-wide instance (getInstance) is
// never destroyed; stopAsyncOps and stopAutoSave end its threads in order at shutdown. Other
// instances (tests) stop theirs when destroyed.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/QVCriticalSection.h"
#include "common/QVLockFreeQueue.h"
#include "common/QVString.h"
#include "common/UnreadableFile.h"
#include "database/QVDatabaseFileScanner.h"
#include "database/QVList.h"
#include "database/QVSearchIndex.h"
#include "database/QVSortKeys.h"
#include "database/QVTrackElementReader.h"
#include "database/QVTrackStore.h"
#include "database/TQVDatabaseTrack.h"
#include "tags/QVTag.h"

class QVThread;

// One queued add, owned by the queue until the worker frees it.
struct QVAddRequest {
  int kind = 0;  // 0 one file, 1 one folder, 2 a folder with its sub-folders
  QVString path;
  uint64_t targetSerial = 0;  // the list's QVList::serial(), 0 = none; never its pointer
};

class QVDatabase {
 public:
  QVDatabase();
  ~QVDatabase();
  QVDatabase(QVDatabase const&) = delete;
  QVDatabase& operator=(QVDatabase const&) = delete;

  static QVDatabase* getInstance();
  static void resetTrack(TQVDatabaseTrack* record, bool clearTexts);

  // For callers that then use getTrackIdDataUnsafe (list sorting, filtering, export).
  void lockDatabaseForReading();
  void unlockDatabaseForReading();
  // The stored record itself, in compact form; the caller holds the lock. Null when not stored.
  QVStoredTrack const* getTrackIdDataUnsafe(int id, bool checkExists);
  // A text of a stored record (UTF-8); the caller holds the lock.
  std::string_view storedText(QVTextPool::Handle text) const { return records_.text(text); }

  // By id when id >= 0 (the path is then ignored), else by path; copies the whole record.
  bool getTrackIdOnlyIfFound(int id, QVString const& path, TQVDatabaseTrack* out);
  bool getTrackIdData(int id, TQVDatabaseTrack* out);
  // Stores the record (a new one when its id is -1) and returns its id. The stored texts are
  // cut to the file's limit on the caller's copy, before the lock.
  int addOrUpdate(TQVDatabaseTrack* record);
  // Looks the path up, lets `merge` change the stored record (stored = true) or fill a new one
  // (stored = false; the path is already set) and stores the result, all under one exclusive
  // hold: an update landing meanwhile is never lost and one path never gets two records. The
  // merge runs under the lock: it must not take any lock or touch files. Returns the id.
  using MergeFunction = std::function<void(TQVDatabaseTrack& record, bool stored)>;
  int mergeOrAdd(QVString const& path, MergeFunction const& merge);
  void updateTrackMerge(TQVDatabaseTrack* record);
  void updateTrack(QVString const& path, float bpm, int lengthMs, bool played, char const* keyName, bool setGain,
                   float gain);
  // Marks the track of `path` as one nothing can be decoded from (or clears the mark). True
  // when the user should hear of it: the mark is new, or the library does not know the path.
  bool setUnreadable(QVString const& path, bool unreadable);
  void setHistoryList(QVList* list);
  void setHighlight(int id, int hid);
  int removeDeadFiles();

  static int getFileMediaType(QVString const& path);

  // The searches, on the calling thread: the rows replace the list's content.
  void search(QVString const& text, QVList* list);
  void searchAdvanced(QVString text, QVList* list);
  void setSearchInMiddleOfWords(bool on) { searchInMiddleOfWords_.store(on, std::memory_order_relaxed); }

  // The same work on the worker, for the views: the call returns at once and the list shows
  // the result when it is ready (a newer search of the same list replaces one still waiting).
  // Sorting by the row number column puts the order from before the first sort back.
  enum class SortOrder { ascending, descending, reverseWhenSorted };
  void requestSearch(QVString const& text, bool wordWise, QVList* list);
  void requestSort(QVList* list, TagFieldTypes column, SortOrder order);
  // Waits until every search and sort asked for before the call has been applied.
  void finishQueries();
  // The order these tracks' rows take sorted by a column, stably (equal rows keep their
  // order): by number for the tempo column, ignoring case (QVString::icmp) for every other; a
  // track that is not stored sorts as empty texts. order[i] is the index in `ids` of the row
  // that goes to place i. The records are read under the lock held shared, and sorted after
  // it is released.
  std::vector<uint32_t> sortOrder(std::vector<int> const& ids, TagFieldTypes column, bool ascending);
  // Builds the collation keys of a column's texts ahead of a sort (the worker does it for the
  // titles once the library is still); a no-op when nothing changed since the last time. With
  // `stopped`, the keys are abandoned (none kept) once it says so.
  void prepareSortKeys(TagFieldTypes column, std::atomic<bool> const* stopped = nullptr);
  // Drops every kept collation key (the next sort builds them again).
  void forgetSortKeys();

  // Background adds. The file is taken up at the worker's next interval; a folder wakes it.
  // The target is remembered by its serial: a list removed meanwhile gets no rows.
  void addFile(QVString const& path, QVList* target);
  void addFolder(QVString const& path, QVList* target, bool recursive);
  // Adds one file at once on the caller's thread (a file loaded onto a deck).
  void addFileNow(QVString const& path, QVList* target);
  // The kinds of file the library takes; checkExists also refuses a missing path (unless it
  // names a track that is not a local file, ending in "$").
  static bool isFileAccepted(QVString const& path, int checkExists);
  // Fills a new record from the file's tags and audio properties; false when the tag reader
  // refuses the path.
  static bool fillTrackDetails(QVString const& path, TQVDatabaseTrack* record, QVTag* tag);

  // The database file ("database.xml"): tracks and persistent lists.
  //
  // save ends every list's filter (their rows are all written) and replaces the file in one
  // step: on any failure the previous file is still there. It copies the records under the
  // lock held shared and writes them out with no lock held.
  //
  // load reads the file on a thread of its own: beginLoad starts it, finishLoad waits for it
  // and fills the lists through the callback on the calling thread (load does both at once).
  // Records are stored as they are read. A damaged file keeps every track and list that can
  // be read (a broken element is skipped and counted); it is copied under a dated backup name
  // at once, and the user is told what was lost and where the copy is. A file that cannot be
  // read at all is copied before the first save over it.
  using ListCallback = QVList* (*)(QVString const& name, int type, int subtype, void* userData);
  bool save(QVString const& path, bool writeLists);
  // The save at close, as save(path, true) does, but written on a thread of its own (the
  // records formatted by several threads at once), so that the rest of the shutdown goes on
  // meanwhile. The lists' filters end on the calling thread. finishFinalSave waits for it, at
  // most waitMs: a save still running then is abandoned, and the file stays as it was (the
  // temporary is removed, never renamed over it). True once the file holds the library.
  // It writes nothing when the library is still what the file holds, as last read whole or
  // written by a save of this database (the records not stored since, every persistent list
  // as the file has it, the file itself not replaced meanwhile); the wait then returns true.
  void beginFinalSave(QVString const& path);
  bool finishFinalSave(int waitMs);
  bool load(QVString const& path, ListCallback listCallback, void* userData);
  void beginLoad(QVString const& path);
  bool finishLoad(ListCallback listCallback, void* userData);

  // Saving changes as they come: once the records or a persistent list changed, the whole file
  // is saved (as save does, but leaving the lists' filters alone) when nothing more changed for
  // quietMs, or at the latest longestMs after the first unsaved change, on a thread of its
  // own, and no sooner after the last save than that one took. So a crash loses at most the
  // last second. A save that fails is told to the user (postUserNotice) and tried again until
  // one succeeds. stopAutoSave waits for a save in progress.
  void startAutoSave(QVString const& path, int quietMs = 250, int longestMs = 600);
  void stopAutoSave();

  // Ends the worker in order: no request is started after this returns, and requests still
  // queued are freed unprocessed (searches and sorts still waiting run on the calling thread).
  // Safe to call more than once.
  void stopAsyncOps();
  bool isAsyncOpsRunning();
  // Ends the worker's idle upkeep (the search index, the titles' sort keys) for good: a build
  // in progress is abandoned at its next slice. At close the upkeep serves no one, and a build
  // of a large library takes a second or more under load, which stopAsyncOps would wait for
  // and the save would share the processors with. Searches and sorts still build what they need.
  void stopUpkeep();
  // Holds the idle upkeep back while `held` (a build in progress goes on). The start-up holds
  // it until the window shows its first running frame: a build of a large library is a second
  // of a processor, which on two busy ones is what the first frame waits for.
  void holdUpkeep(bool held);

  int getTrackCount();

  // For benchmarks: the longest time the records were held exclusive between the two calls.
  void startHoldTiming();
  double stopHoldTimingMs();
  // For benchmarks and tests: builds the search index now if it is not up to date (abandoned
  // as buildSearchIndexLocked says when `stopped` is given).
  void prepareSearchIndex(std::atomic<bool> const* stopped = nullptr);

  static constexpr int kMaxSearchWords = 8;

 private:
  // Ranks of distinct texts in icmp's order, by their kept keys. The caller pins the pool's
  // texts, which are read with no lock held.
  std::vector<uint32_t> textRanks(std::vector<QVTextPool::Handle> const& handles, QVTextPool const& pool,
                                  uint64_t poolFreedCount);
  // Callers hold the lock exclusive; the record went through prepareStoredTexts.
  int addOrUpdateInternal(TQVDatabaseTrack* record);
  // Callers hold the lock (either way).
  int findTrackIdInternal(int id, QVString const& path);
  // Texts cut to the file's limit, on the caller's copy.
  static void prepareStoredTexts(TQVDatabaseTrack* record);
  // Changes a stored record through a copy; the caller holds the lock exclusive.
  template <typename Change>
  bool changeStored(int id, Change&& change);

  // Searching (QVDatabase_Search.cpp).
  QVSearchIndex::Query parseSearch(QVString text) const;
  void searchIds(QVSearchIndex::Query const& query, QVHugeVector<int>& ids);
  // The index mutex held. With `stopped`, the build is abandoned between slices once it says so
  // (the index then counts as unbuilt).
  void buildSearchIndexLocked(std::atomic<bool> const* stopped = nullptr);
  void maintainSearchIndex();

  // Worker (QVDatabase_Worker.cpp).
  struct Query {
    enum class Kind { search, sort } kind = Kind::search;
    uint64_t listSerial = 0;
    QVString text;
    bool wordWise = true;
    TagFieldTypes column = TagFieldTypes::numb;
    SortOrder order = SortOrder::ascending;
  };
  static bool asyncOpsThreadProc(void* self);
  void processAddRequest(QVAddRequest const& request);
  void queueRequest(int kind, QVString const& path, QVList* target, bool wake);
  void queueQuery(Query query);
  void serveQueries();
  void runQuery(Query const& query);

  // Adding files (QVDatabase_Add.cpp).
  struct FolderWalk;
  void addDirAsync(QVString const& folder, int recursive, uint64_t targetSerial);
  void addDirAsync(QVString const& folder, int recursive, uint64_t targetSerial, FolderWalk& walk);
  // False when the target list is gone.
  bool addFileFromWorker(QVString const& path, uint64_t targetSerial);
  // The id of the path's track, stored from the file's tags when not known; -1 when the tag
  // reader refuses the file.
  int findOrStoreFile(QVString const& path, QVTag* tag);
  // Stores `record` unless its path is stored meanwhile; the track's id either way.
  int storeUnlessKnown(TQVDatabaseTrack* record);

  // The database file (QVDatabase_File.cpp).
  struct LoadState;
  static bool loadThreadProc(void* self);
  // On the loader thread: reads the file, and logs the CPU time that took (for the benchmarks).
  void loadFile(LoadState& state);
  void readFile(LoadState& state);
  void loadElements(QVDatabaseFileScanner& scanner, QVTrackElementReader& tracks, LoadState& state);
  void readTrack(QVDatabaseFileScanner::Element const& element, QVTrackElementReader& tracks, LoadState& state);
  void storeBatch(QVTrackElementReader::Batch& batch, LoadState& state);
  void reportDamage(LoadState& state);
  // After the lists were filled: what the file holds, when the library is just what was read.
  void noteLoadedFile(LoadState const& state, std::vector<QVList::FileImage> fileLists);
  // Writes the file from a snapshot; the lists as they would be with every filter ended. The
  // records are formatted by formatThreads threads; a set `cancel` abandons the write.
  bool writeFile(QVString const& path, bool writeLists, unsigned formatThreads = 1,
                 std::atomic<bool> const* cancel = nullptr);

  // The save at close (QVDatabase_FinalSave.cpp).
  struct FinalSave;

  // What the file holds, as last read whole or written (QVDatabase_FileHeld.cpp); guarded by
  // saveLock_. Null while unknown: the library differs from it, or no file was read or written.
  struct FileHeld;
  // The file as it is now (null when it cannot be looked at), to note once its content is known.
  static std::shared_ptr<FileHeld> stampFile(std::string const& path);
  void noteFileHeld(std::shared_ptr<FileHeld> stamped, uint64_t recordChanges, std::vector<QVList::FileImage> lists);
  void forgetFileHeld();
  // True when the library and the file at `path` still hold the same; the caller holds saveLock_.
  bool fileHoldsLibrary(std::string const& path);

  // Saving as changes come (QVDatabase_AutoSave.cpp).
  struct AutoSave;
  static bool autoSaveThreadProc(void* self);
  uint64_t changeCount() const;

  // Every exclusive hold of lock_ goes through this guard, which times it while asked to.
  class ExclusiveHold {
   public:
    explicit ExclusiveHold(QVDatabase& db);
    ~ExclusiveHold();
    ExclusiveHold(ExclusiveHold const&) = delete;
    ExclusiveHold& operator=(ExclusiveHold const&) = delete;

   private:
    QVDatabase& db_;
    int64_t startNs_ = -1;  // -1 = not timed
  };

  QVCriticalSection lock_;
  std::atomic<bool> holdTiming_{false};
  std::atomic<int64_t> longestHoldNs_{0};
  int maxId_ = -1;
  QVTrackStore records_;
  QVList* historyList_ = nullptr;

  std::atomic<bool> searchInMiddleOfWords_{false};
  std::mutex searchIndexLock_;
  QVSearchIndex searchIndex_;
  uint64_t changesAtLastUpkeep_ = 0;  // the worker's

  // Collation keys kept between sorts; one sort (or preparation) at a time uses them.
  std::mutex sortKeysLock_;
  QVSortKeys sortKeys_;
  std::atomic<uint64_t> sortKeysPreparedAt_{UINT64_MAX};

  QVLockFreeQueue<QVAddRequest*> requests_;
  std::atomic<bool> stopAsyncOps_{false};
  std::atomic<bool> upkeepStopped_{false};
  std::atomic<bool> upkeepHeld_{false};
  // Set while a search or sort waits for the worker (or the upkeep is stopped): the upkeep in
  // progress gives way at its next slice, so that a letter typed never waits behind it.
  std::atomic<bool> upkeepYield_{false};
  std::mutex asyncOpsLock_;  // queueing against stopping; never taken by the worker
  std::unique_ptr<QVThread> asyncOpsThread_;
  QVTag workerTag_;  // the worker's alone
  // Held by a load from start to end and by the worker for each request: the worker stores
  // nothing under an id the file is about to use.
  std::mutex loadGate_;

  // Searches and sorts waiting for the worker, and how many were asked for and done.
  std::mutex queryLock_;
  std::condition_variable queryDone_;
  std::deque<Query> queries_;
  uint64_t queriesAsked_ = 0;
  uint64_t queriesDone_ = 0;

  // The load in progress: its thread and what it read.
  std::shared_ptr<LoadState> loading_;  // shared: its type is known only where the file is read
  std::unique_ptr<QVThread> loadThread_;

  // One save at a time writes the file, the saver's and the final one.
  std::mutex saveLock_;
  std::shared_ptr<AutoSave> autoSave_;
  std::shared_ptr<FinalSave> finalSave_;
  std::shared_ptr<FileHeld> fileHeld_;

  // The file a load could not read whole; saved over only after a backup of it.
  QVUnreadableFile unreadableFile_{"database"};
};
