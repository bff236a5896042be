/*
 * Keeps the library's records: looks them up by id or path, files new ones, and changes stored
 * ones through a copy that is written back. Reads take the lock shared; changes go through
 * ExclusiveHold, which can also time how long readers were kept out. The update methods share one
 * pattern: find and change the record inside an inner block, let the block release the lock, and
 * only then mark list rows dirty or append to History, because those calls take list locks that
 * come before this one.
 */
#include "database/QVDatabase.h"

#include <chrono>
#include <ctime>

#include "common/FileUtils.h"
#include "common/QVLogging.h"
#include "common/QVThread.h"
#include "database/QVList.h"
#include "dsp/base/PitchKeyNames.h"

namespace {

// Stores the tempo and its text; true when the text changed.
bool storeBpm(TQVDatabaseTrack& stored, float bpm) {
  QVString text = tracktext::bpmText(bpm);
  bool changed = !(text == stored.tag(TagFieldTypes::bpmt));
  stored.bpm = bpm;
  stored.tag(TagFieldTypes::bpmt) = std::move(text);
  return changed;
}

void storeLength(TQVDatabaseTrack& stored, int lengthMs) {
  stored.duration_ms = lengthMs;
  stored.tag(TagFieldTypes::time) = tracktext::lengthText(lengthMs);
}

// Stores the key index and, when it has a name, its text; true when the text changed.
bool storeKey(TQVDatabaseTrack& stored, int pitchKey) {
  stored.pitch_key = pitchKey;
  QVString text;
  if (!tracktext::keyText(pitchKey, &text)) return false;
  bool changed = !(text == stored.tag(TagFieldTypes::pkey));
  stored.tag(TagFieldTypes::pkey) = std::move(text);
  return changed;
}

}  // namespace

QVDatabase::QVDatabase() {
  asyncOpsThread_ = std::make_unique<QVThread>(&QVDatabase::asyncOpsThreadProc, this, 0, 190, "asyncOpsDB");
}

QVDatabase::~QVDatabase() {
  // The threads end before the members they use go away. The load is finished before the worker is
  // stopped, since the worker needs the load gate for each request and a load holds that gate
  // until it ends.
  finishFinalSave(INT32_MAX);
  stopAutoSave();
  if (loadThread_) finishLoad(nullptr, nullptr);
  stopAsyncOps();
}

QVDatabase* QVDatabase::getInstance() {
  // Never destroyed: decks, lists and the worker may still reach it while statics go away.
  static QVDatabase* instance = new QVDatabase();
  return instance;
}

void QVDatabase::resetTrack(TQVDatabaseTrack* record, bool clearTexts) {
  if (!record) return;
  // Builds a fresh record and moves into it what should survive, so any field not carried over
  // here, the id included, returns to its default.
  TQVDatabaseTrack empty;
  // The colour survives a reset; the texts only when asked to.
  for (int i = 0; i < 4; ++i) empty.highlightColor[i] = record->highlightColor[i];
  if (!clearTexts) {
    for (int i = 0; i < kTagFieldCount; ++i) empty.tags[i] = std::move(record->tags[i]);
    empty.imgurl = std::move(record->imgurl);
    empty.linkedfile = std::move(record->linkedfile);
  }
  *record = std::move(empty);
}

namespace {

int64_t steadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

QVDatabase::ExclusiveHold::ExclusiveHold(QVDatabase& db) : db_(db) {
  db_.lock_.enterExclusive();
  // The clock is read after the lock is entered, so time spent waiting for it is not counted. With
  // timing off, startNs_ stays -1 and the destructor skips the measurement.
  if (db_.holdTiming_.load(std::memory_order_relaxed)) startNs_ = steadyNs();
}

QVDatabase::ExclusiveHold::~ExclusiveHold() {
  if (startNs_ >= 0) {
    int64_t held = steadyNs() - startNs_;
    int64_t longest = db_.longestHoldNs_.load(std::memory_order_relaxed);
    // A failed exchange reloads `longest`, so the loop ends as soon as the stored value is at
    // least this hold. With 3 ms stored, a hold of 5 ms replaces it and one of 2 ms leaves it.
    while (held > longest && !db_.longestHoldNs_.compare_exchange_weak(longest, held, std::memory_order_relaxed)) {
    }
  }
  db_.lock_.leaveExclusive();
}

void QVDatabase::startHoldTiming() {
  longestHoldNs_.store(0, std::memory_order_relaxed);
  holdTiming_.store(true, std::memory_order_relaxed);
}

double QVDatabase::stopHoldTimingMs() {
  holdTiming_.store(false, std::memory_order_relaxed);
  return static_cast<double>(longestHoldNs_.load(std::memory_order_relaxed)) / 1e6;
}

void QVDatabase::lockDatabaseForReading() { lock_.enterShared(); }

void QVDatabase::unlockDatabaseForReading() { lock_.leaveShared(); }

QVStoredTrack const* QVDatabase::getTrackIdDataUnsafe(int id, bool) { return records_.find(id); }

int QVDatabase::findTrackIdInternal(int id, QVString const& path) {
  // An id that is not stored gives -1 even when the path is known; there is no second try by path.
  if (id >= 0) return records_.contains(id) ? id : -1;
  return records_.idOfPath(path);
}

bool QVDatabase::getTrackIdOnlyIfFound(int id, QVString const& path, TQVDatabaseTrack* out) {
  if (!out) return false;
  // One shared hold covers both the look-up and the copy, so the record cannot change or go
  // between them.
  QVSharedLock guard(lock_);
  int found = findTrackIdInternal(id, path);
  return found >= 0 && records_.copyTrack(found, out);
}

bool QVDatabase::getTrackIdData(int id, TQVDatabaseTrack* out) {
  QVSharedLock guard(lock_);
  return records_.copyTrack(id, out);
}

int QVDatabase::getTrackCount() {
  QVSharedLock guard(lock_);
  return records_.size();
}

void QVDatabase::prepareStoredTexts(TQVDatabaseTrack* record) {
  for (QVString& tag : record->tags) tracktext::cutStoredText(tag);
  tracktext::cutStoredText(record->imgurl);
  tracktext::cutStoredText(record->linkedfile);
}

int QVDatabase::addOrUpdate(TQVDatabaseTrack* record) {
  if (!record) return -1;
  // On the caller's copy, before the lock: the exclusive hold only files the record.
  prepareStoredTexts(record);
  ExclusiveHold guard(*this);
  return addOrUpdateInternal(record);
}

int QVDatabase::mergeOrAdd(QVString const& path, MergeFunction const& merge) {
  if (path.isEmpty() || !merge) return -1;
  ExclusiveHold guard(*this);
  // Looked up, merged and stored under one hold: an update landing meanwhile is merged into,
  // not overwritten, and two imports of one path cannot both find it missing.
  int known = records_.idOfPath(path);
  TQVDatabaseTrack record;
  bool const stored = known >= 0 && records_.copyTrack(known, &record);
  if (!stored) record.tag(TagFieldTypes::fnam) = path;
  merge(record, stored);
  // The merge may have filled in an id of its own. Setting -1 makes addOrUpdateInternal assign the
  // next free one, so a new path cannot overwrite another track's record.
  if (!stored) record.id = -1;
  // The texts can only be cut here, under the lock, because the merge has just written them.
  prepareStoredTexts(&record);
  return addOrUpdateInternal(&record);
}

int QVDatabase::addOrUpdateInternal(TQVDatabaseTrack* record) {
  if (!record) return -1;
  // maxId_ starts at -1, so the first new record gets id 0. A record arriving with its own higher
  // id raises the mark: after one with id 41, the next new one gets 42. The id is also written to
  // the caller's record.
  if (record->id < 0) record->id = ++maxId_;
  if (record->id > maxId_) maxId_ = record->id;
  records_.store(*record);
  return record->id;
}

template <typename Change>
bool QVDatabase::changeStored(int id, Change&& change) {
  // The stored form is compact, so the change works on a full copy that is then stored whole. The
  // caller's exclusive hold keeps other changes from slipping in between. For an unknown id,
  // `change` is not called.
  TQVDatabaseTrack record;
  if (!records_.copyTrack(id, &record)) return false;
  change(record);
  records_.store(record);
  return true;
}

void QVDatabase::updateTrackMerge(TQVDatabaseTrack* record) {
  if (!record) return;
  int id = record->id;
  {
    ExclusiveHold guard(*this);
    bool const stored = changeStored(id, [record](TQVDatabaseTrack& stored) {
      // Tempo, length, equalizer, gain, key and cue points replace the stored values only when
      // they pass their checks; zero or -100 stands for "not given". The suggested tempo, loops,
      // cues, user flags and current cue are copied without such a check, so the caller must have
      // them filled in.
      if (record->bpm > 0) storeBpm(stored, record->bpm);
      stored.suggested_bpm = record->suggested_bpm;
      if (record->duration_ms > 0 && record->duration_ms != stored.duration_ms) storeLength(stored, record->duration_ms);
      if (record->eql > -100) stored.eql = record->eql;
      if (record->eqm > -100) stored.eqm = record->eqm;
      if (record->eqh > -100) stored.eqh = record->eqh;
      if (record->pgainValid && record->pgain > -100) {
        stored.pgain = record->pgain;
        stored.pgainValid = true;
      }
      if (record->pitch_key >= 0 && record->pitch_key <= 24) storeKey(stored, record->pitch_key);
      for (int i = 0; i < TQVDatabaseTrack::kLoopCount; ++i) stored.loops[i] = record->loops[i];
      for (int i = 0; i < TQVDatabaseTrack::kCueCount; ++i) stored.cues[i] = record->cues[i];
      if (record->cue_in > 0) stored.cue_in = record->cue_in;
      if (record->cue_out > 0) stored.cue_out = record->cue_out;
      stored.cue_in_user = record->cue_in_user;
      stored.cue_out_user = record->cue_out_user;
      // A current cue of 9 is kept, while 10 or more is stored as 0.
      stored.current_cue = record->current_cue < 10 ? record->current_cue : 0;
    });
    if (!stored) return;
  }
  QVList::markRowsAsDirty(id);
}

void QVDatabase::updateTrack(QVString const& path, float bpm, int lengthMs, bool played, char const* keyName,
                             bool setGain, float gain) {
  int id = -1;
  QVList* history = nullptr;
  // Taken once, so that the record's last-played time and the History row's added time are the
  // same.
  int64_t now = static_cast<int64_t>(std::time(nullptr));
  {
    ExclusiveHold guard(*this);
    id = records_.idOfPath(path);
    if (id < 0) return;
    bool const stored = changeStored(id, [&](TQVDatabaseTrack& stored) {
      // A tempo or length of zero or less, a null or empty key name and a false `setGain` each
      // leave their stored values alone, so a caller can report just what it knows.
      if (bpm > 0) storeBpm(stored, bpm);
      if (lengthMs > 0) storeLength(stored, lengthMs);
      if (played) {
        stored.playedInThisSession = true;
        stored.dtPlayed = now;
        stored.playCount += 1;
      }
      if (keyName && keyName[0]) storeKey(stored, getPitchKeyIndex(keyName));
      if (setGain) {
        stored.pgainValid = true;
        stored.pgain = gain;
      }
    });
    if (!stored) return;
    // Copied while the lock is held, because setHistoryList changes the pointer under the same
    // lock; the list itself is used after the release.
    history = historyList_;
  }
  QVList::markRowsAsDirty(id);
  QVLOG("updating trackId=%d : BPM=%.2f, time=%ds, playedInThisSession=%d, pgainValid=%d (%.1f), keyName='%s', fn='%s'",
        id, static_cast<double>(bpm), lengthMs / 1000, played ? 1 : 0, setGain ? 1 : 0, static_cast<double>(gain),
        keyName ? keyName : "", path.toStdString().c_str());
  // Appended without the database lock: a History that is filtering takes it again inside its
  // own lock, and holding it here would invert the library's lock order.
  if (played && history) {
    TQVListTrack row;
    row.id = id;
    row.added = now;
    history->addLine(row, -1, true, true);
  }
}

bool QVDatabase::setUnreadable(QVString const& path, bool unreadable) {
  int id = -1;
  bool changed = false;
  {
    ExclusiveHold guard(*this);
    id = records_.idOfPath(path);
    // With no record to hold the mark, each failed file of an unknown path is reported to the
    // caller, and clearing reports nothing.
    if (id < 0) return unreadable;
    changeStored(id, [&](TQVDatabaseTrack& stored) {
      changed = stored.unreadable != unreadable;
      stored.unreadable = unreadable;
    });
  }
  if (changed) QVList::markRowsAsDirty(id);
  // True only on the step from readable to unreadable. Marking the same track again or clearing
  // its mark gives false, so repeated failures do not notify the user each time.
  return changed && unreadable;
}

void QVDatabase::setHistoryList(QVList* list) {
  ExclusiveHold guard(*this);
  historyList_ = list;
}

void QVDatabase::setHighlight(int id, int hid) {
  {
    ExclusiveHold guard(*this);
    // For an id that is not stored, this leaves before any list is asked to redraw its rows.
    if (!changeStored(id, [hid](TQVDatabaseTrack& stored) { stored.hid = hid; })) return;
  }
  QVList::markRowsAsDirty(id);
}

// Returns 1 for video, 2 for a zip or a track with a .cdg file beside it, and 0 for anything else,
// unknown extensions included. The extension is lowercased first, so "MP4" counts as "mp4". Only
// mp3 and wav cause a look at the disk.
int QVDatabase::getFileMediaType(QVString const& path) {
  QVString const ext = path.getExt().asciiLowercase();
  static char const* const kVideo[] = {"avi", "mpg", "mov", "m4v", "mp4",  "asf", "wmv",
                                       "flv", "mkv", "mpeg", "divx", "vob", "mpe"};
  auto is = [&ext](char const* want) { return ext == QVString(want); };
  for (char const* video : kVideo) {
    if (is(video)) return 1;
  }
  if (is("zip")) return 2;
  if (is("mp3") || is("wav")) {
    // Both extensions take four characters with their dot, so "song.mp3" is cut to "song" and
    // becomes "song.cdg". Another extension added to this test would need the same length.
    QVString cdg = path.left(path.len() - 4) + QVString(".cdg");
    return FileExists(cdg) ? 2 : 0;
  }
  return 0;
}
