// QVDatabase: the library, one record per track the user ever added, found by id or by full
// path, plus the word search over it, the History list plays are appended to, and the
// "asyncOpsDB" worker that adds files in the background.
//
// Threads: the main thread (views, actions, searches, edits), the analysis threads
// (updateTrack), each deck's disk thread (updateTrackMerge, lookups), the worker, and the
// render thread (list views read records). Never the audio thread.
//
// Locks: one reader/writer lock guards the records, the path index and the History pointer.
// It is held exclusive only to file or change single records (a load files them one at a
// time), so readers (views, decks, searches) never wait long; whatever walks the whole library
// (save, searches, dead-file checks) holds it shared. The library-wide order is: list registry, then a list, then this lock. So
// nothing here takes a list or registry lock while holding the database lock: plays are
// appended to History, rows are marked dirty and dead rows are purged only after it has been
// released.
//
// Ownership: records are stored by value; callers get copies. The History list is not owned.
// The process-wide instance (getInstance) is never destroyed; stopAsyncOps ends its worker in
// order at shutdown. Other instances (tests) stop their worker when destroyed.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "common/QVCriticalSection.h"
#include "common/QVLockFreeQueue.h"
#include "common/QVString.h"
#include "common/UnreadableFile.h"
#include "database/QVTrackStore.h"
#include "database/TQVDatabaseTrack.h"
#include "tags/QVTag.h"

class QVList;
struct _xmlTextReader;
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

  // For callers that then use getTrackIdDataUnsafe (list sorting and filtering).
  void lockDatabaseForReading();
  void unlockDatabaseForReading();
  // The stored record itself; the caller holds the lock. Null when not stored.
  TQVDatabaseTrack* getTrackIdDataUnsafe(int id, bool checkExists);

  // By id when id >= 0 (the path is then ignored), else by path; copies the whole record.
  bool getTrackIdOnlyIfFound(int id, QVString const& path, TQVDatabaseTrack* out);
  bool getTrackIdData(int id, TQVDatabaseTrack* out);
  // Stores the record (a new one when its id is -1) and returns its id. The stored texts are
  // cut to the file's limit and the search text built on the caller's copy, before the lock.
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
  void setHistoryList(QVList* list);
  void setHighlight(int id, int hid);
  int removeDeadFiles();

  static int getFileMediaType(QVString const& path);

  void search(QVString const& text, QVList* list);
  void searchAdvanced(QVString text, QVList* list);
  void setSearchInMiddleOfWords(bool on) { searchInMiddleOfWords_.store(on, std::memory_order_relaxed); }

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

  // The database file ("database.xml"): tracks and persistent lists. Main thread only.
  // save replaces the file in one step: on any failure the previous file is still there. A
  // file that load could not read whole is kept under a dated backup name before the first
  // save over it.
  using ListCallback = QVList* (*)(QVString const& name, int type, int subtype, void* userData);
  bool save(QVString const& path, bool writeLists);
  bool load(QVString const& path, ListCallback listCallback, void* userData);

  // Ends the worker in order: no request is started after this returns, and requests still
  // queued are freed unprocessed. Safe to call more than once.
  void stopAsyncOps();
  bool isAsyncOpsRunning();

  int getTrackCount();

  // For benchmarks: the longest time the records were held exclusive between the two calls.
  void startHoldTiming();
  double stopHoldTimingMs();

  static constexpr int kMaxSearchWords = 8;

 private:
  // Callers hold the lock exclusive; the record went through prepareStoredTexts.
  int addOrUpdateInternal(TQVDatabaseTrack* record);
  // Callers hold the lock (either way).
  int findTrackIdInternal(int id, QVString const& path);
  // What storing a record derives from its texts, so that the save and the searches only read
  // stored records: texts cut to the file's limit, and the search text.
  static void prepareStoredTexts(TQVDatabaseTrack* record);
  static void buildSearchText(TQVDatabaseTrack* record);
  struct SearchWords {
    QVString words[kMaxSearchWords];
    int count = 0;
    bool newOnly = false;
  };
  static bool matchesSearch(TQVDatabaseTrack const& record, SearchWords const& search);

  // Worker.
  static bool asyncOpsThreadProc(void* self);
  void processAddRequest(QVAddRequest const& request);
  void queueRequest(int kind, QVString const& path, QVList* target, bool wake);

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
  bool loadNewInternal(_xmlTextReader* reader, LoadState& state);
  void processXmlTrackNewInternal(_xmlTextReader* reader, LoadState& state);
  void processXmlListNewInternal(_xmlTextReader* reader, LoadState& state);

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
  // Exact: equal paths are equal code units, never equal under a locale's collation.
  std::unordered_map<QVString, int, QVStringHash> pathIndex_;
  QVList* historyList_ = nullptr;

  std::atomic<bool> searchInMiddleOfWords_{false};

  QVLockFreeQueue<QVAddRequest*> requests_;
  std::atomic<bool> stopAsyncOps_{false};
  std::mutex asyncOpsLock_;  // queueing against stopping; never taken by the worker
  std::unique_ptr<QVThread> asyncOpsThread_;
  QVTag workerTag_;  // the worker's alone
  // Held by a load from start to end and by the worker for each request: the worker stores
  // nothing under an id the file is about to use.
  std::mutex loadGate_;
  // The file a load could not read whole; saved over only after a backup of it.
  QVUnreadableFile unreadableFile_{"database"};
};
