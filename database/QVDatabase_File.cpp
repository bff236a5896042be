// The database file: every track on one line, then the persistent lists with their rows.
//
// Writing copies the records (a snapshot, under the lock held shared for as long as the copy
// takes) and streams them out with no lock held, a block at a time, into a temporary that
// replaces the old file in one step (checked writes, fsync, rename): a full disk or any
// failure leaves the previous file as it was and returns false.
//
// Reading streams the file element by element on a thread of its own (QVDatabaseFileScanner),
// storing each track as it comes. A damaged file must not cost the user a library: an element
// that cannot be read is skipped and counted, and everything else is kept; the file is copied
// under a dated backup name at once and the user is told. Ids are the file's where it has
// usable ones: an id is kept when it is 0 or more and not yet taken, so the lists' items go on
// naming the right tracks; only missing or repeated ids get fresh ones, above every id the
// file uses.
#include <algorithm>
#include <charconv>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>

#include "common/AtomicFile.h"
#include "common/FileUtils.h"
#include "common/NumberText.h"
#include "common/QVLogging.h"
#include "common/QVThread.h"
#include "common/QVUtilities.h"
#include "common/UserNotices.h"
#include "common/Utf8.h"
#include "common/XMLHelpers.h"
#include "database/QVDatabase.h"
#include "database/QVDatabaseFileScanner.h"
#include "database/QVList.h"
#include "database/QVTrackElementReader.h"
#include "platform/system/PlatformClock.h"

namespace {

// ---- writing ----

constexpr size_t kWriteBlockBytes = 1 << 18;
// Roughly what a track takes in the file (its line, its rows in the lists), to guess from the
// file's size how many tracks it holds.
constexpr size_t kFileBytesPerTrack = 500;

class TrackLine {
 public:
  TrackLine(std::string& out, QVTrackStore::Snapshot const& texts) : out_(out), texts_(texts) { out_ += "<track "; }
  ~TrackLine() { out_ += "/>\n"; }

  void raw(char const* name, std::string_view value) {
    out_ += name;
    out_ += "=\"";
    out_ += value;
    out_ += "\" ";
  }
  void integer(char const* name, int64_t value) {
    char buffer[24];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    raw(name, std::string_view(buffer, static_cast<size_t>(end - buffer)));
  }
  // Fixed notation with four decimals, as "%.4f" in the "C" locale.
  void decimal(char const* name, float value) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value), std::chars_format::fixed, 4);
    if (result.ec != std::errc()) {
      raw(name, "0.0000");
      return;
    }
    raw(name, std::string_view(buffer, static_cast<size_t>(result.ptr - buffer)));
  }
  void text(char const* name, QVTextPool::Handle handle) {
    std::string_view value = texts_.text(handle);
    if (value.empty()) return;
    out_ += name;
    out_ += "=\"";
    appendEscapedForXML(out_, value);
    out_ += "\" ";
  }
  // A file name that is not UTF-8 cannot stand in the file as it is: it is written as a file
  // URL, which keeps every byte. Every other name is written as it always was.
  void path(char const* name, QVTextPool::Handle handle) {
    std::string_view value = texts_.text(handle);
    if (utf8::isValid(value)) {
      text(name, handle);
      return;
    }
    raw(name, EscapeStrForXML(convertLocalFileToURL(QVString::fromUtf8(value)).toStdString()));
  }
  void flag(char const* name, bool value) { raw(name, value ? "true" : "false"); }

 private:
  std::string& out_;
  QVTrackStore::Snapshot const& texts_;
};

void writeTrack(std::string& out, QVStoredTrack const& r, QVTrackStore::Snapshot const& texts) {
  TrackLine line(out, texts);
  char name[24];
  line.integer("id", r.id);
  for (int field = 0; field < kTagFieldCount; ++field) {
    if (field == static_cast<int>(TagFieldTypes::fnam)) {
      line.path(CTagIDs[field], r.texts[field]);
    } else {
      line.text(CTagIDs[field], r.texts[field]);
    }
  }
  line.decimal("bpm", r.bpm);
  if (r.suggested_bpm != -1) line.decimal("suggested_bpm", r.suggested_bpm);
  line.integer("duration_ms", r.duration_ms);
  if (r.has(QVStoredTrack::kPgainValid)) line.decimal("pgain", r.pgain);
  line.integer("pitch_key", r.pitch_key);
  line.decimal("eql", r.eq[0]);
  line.decimal("eqm", r.eq[1]);
  line.decimal("eqh", r.eq[2]);
  line.integer("currentcue", r.current_cue + 1);
  for (int i = 0; i < TQVDatabaseTrack::kCueCount; ++i) {
    if (r.cues[i] <= 0) continue;
    std::snprintf(name, sizeof name, "cue%d", i + 1);
    line.integer(name, r.cues[i]);
  }
  line.integer("cue_in", r.cue_in);
  line.integer("cue_out", r.cue_out);
  if (r.has(QVStoredTrack::kCueInUser)) line.raw("cue_in_user", "true");
  if (r.has(QVStoredTrack::kCueOutUser)) line.raw("cue_out_user", "true");
  for (int i = 0; i < TQVDatabaseTrack::kLoopCount; ++i) {
    if (r.loops[i].in <= 0) continue;
    std::snprintf(name, sizeof name, "loop%d_in", i + 1);
    line.integer(name, r.loops[i].in);
    std::snprintf(name, sizeof name, "loop%d_out", i + 1);
    line.integer(name, r.loops[i].out);
  }
  line.integer("size", r.size);
  if (r.gnr[0] >= 0) line.integer("gnr1", r.gnr[0]);
  if (r.gnr[1] >= 0) line.integer("gnr2", r.gnr[1]);
  if (r.gnr[2] >= 0) line.integer("gnr3", r.gnr[2]);
  if (r.hid >= 0) line.integer("hid", r.hid);
  if (r.has(QVStoredTrack::kHighlightColorSet)) {
    QVColorFloat color{r.highlightColor[0], r.highlightColor[1], r.highlightColor[2], 1.0f};
    line.raw("highlightColor", encodeColorStr2(color, false));
  }
  if (r.mediatype >= 0) line.integer("mediatype", r.mediatype);
  if (r.ostatus > 0) line.integer("ostatus", r.ostatus);
  if (r.has(QVStoredTrack::kUnreadable)) line.flag("unreadable", true);
  line.text("imgurl", r.texts[QVStoredTrack::kImgUrl]);
  line.path("linkedfile", r.texts[QVStoredTrack::kLinkedFile]);
  line.flag("isnew", r.has(QVStoredTrack::kIsNew));
  line.flag("explicit", r.has(QVStoredTrack::kExplicit));
  if (r.rating > 0) line.decimal("rating", r.rating);
  line.integer("playCount", r.playCount);
  if (r.bitRate > 0) line.integer("bitRate", r.bitRate);
  if (r.bitDepth > 0) line.integer("bitDepth", r.bitDepth);
  if (r.sr > 0) line.integer("sr", r.sr);
  if (r.ch > 0) line.integer("ch", r.ch);
  line.integer("dtAdded", r.dtAdded);
  line.integer("dtPlayed", r.dtPlayed);
}

void appendAttribute(std::string& out, char const* name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  out += value;
  out += '"';
}

void writeList(std::string& out, QVList::FileImage const& list) {
  out += "  <list";
  appendAttribute(out, "name", EscapeStrForXML(list.name.toStdString()));
  appendAttribute(out, "type", numtext::fromInt(list.type));
  appendAttribute(out, "subtype", numtext::fromInt(list.subtype));
  appendAttribute(out, "cursor", numtext::fromInt(list.cursor));
  out += ">\n";
}

void writeItem(std::string& out, std::pair<int, int64_t> const& row) {
  char buffer[24];
  out += "    <item id=\"";
  out.append(buffer, static_cast<size_t>(std::to_chars(buffer, buffer + sizeof buffer, row.first).ptr - buffer));
  out += '"';
  if (row.second > 0) {
    out += " added=\"";
    out.append(buffer, static_cast<size_t>(std::to_chars(buffer, buffer + sizeof buffer, row.second).ptr - buffer));
    out += '"';
  }
  out += "/>\n";
}

// The records' lines, a range of slots at a time, handed to `write` in slot order; false when
// `write` refused (the save was abandoned). With more than one thread, the ranges are formatted
// by that many helpers while this thread writes out each as soon as it and those before it are
// done, so the text in memory at once stays a few ranges long.
constexpr int kSlotsPerRange = 2048;

template <typename Write>
bool formatTracks(QVTrackStore::Snapshot const& records, unsigned threads, Write&& write) {
  int const slots = records.slotCount();
  size_t const ranges = (static_cast<size_t>(slots) + kSlotsPerRange - 1) / kSlotsPerRange;
  auto format = [&records, slots](size_t range, std::string& out) {
    out.reserve(kWriteBlockBytes + 65536);
    int const begin = static_cast<int>(range) * kSlotsPerRange;
    records.forEachInSlots(begin, std::min(slots, begin + kSlotsPerRange),
                           [&](QVStoredTrack const& record) { writeTrack(out, record, records); });
  };
  if (threads <= 1 || ranges < 2) {
    std::string text;
    for (size_t range = 0; range < ranges; ++range) {
      text.clear();
      format(range, text);
      if (!write(text)) return false;
    }
    return true;
  }
  std::mutex lock;
  std::condition_variable ready;
  std::vector<std::optional<std::string>> done(ranges);
  std::atomic<size_t> next{0};
  std::atomic<bool> stop{false};
  auto helper = [&] {
    for (size_t range; !stop.load(std::memory_order_relaxed) && (range = next.fetch_add(1)) < ranges;) {
      std::string text;
      format(range, text);
      {
        std::lock_guard<std::mutex> guard(lock);
        done[range] = std::move(text);
      }
      ready.notify_all();
    }
  };
  std::vector<std::thread> helpers;
  for (unsigned t = 0; t < std::min<size_t>(threads, ranges); ++t) helpers.emplace_back(helper);
  bool whole = true;
  for (size_t range = 0; range < ranges && whole; ++range) {
    std::string text;
    {
      std::unique_lock<std::mutex> guard(lock);
      ready.wait(guard, [&] { return done[range].has_value(); });
      text = std::move(*done[range]);
      done[range].reset();
    }
    whole = write(text);
  }
  stop.store(true, std::memory_order_relaxed);
  for (std::thread& t : helpers) t.join();
  return whole;
}

// ---- reading ----

using Element = QVDatabaseFileScanner::Element;

bool named(Element const& e, char const* name) { return e.name == name; }

QVString listAttributeText(Element const& e, char const* name) {
  for (auto const& a : e.attributes) {
    if (a.name != name) continue;
    std::string_view v = a.value;
    return QVString::fromUtf8(v.substr(0, utf8::boundaryAtOrBefore(v, kXmlMaxAttributeBytes)));
  }
  return QVString();
}

// The attribute's value, zero-ended; nullptr when the element has none of that name.
char const* listAttributeValue(Element const& e, char const* name) {
  for (auto const& a : e.attributes) {
    if (a.name == name) return a.value.data();
  }
  return nullptr;
}

int listAttributeInt(Element const& e, char const* name) {
  char const* value = listAttributeValue(e, name);
  return value ? decodeIntStr(value) : -1;
}

}  // namespace

// What a load read, kept from its thread until finishLoad hands the lists out.
struct QVDatabase::LoadState {
  struct List {
    QVString name;
    int type = 0;
    int subtype = 0;
    int cursor = -1;
    QVListRows rows;
  };

  std::string path;
  bool opened = false;
  bool parsed = false;  // the document was a database file, read to its end
  bool damaged = false;
  std::vector<TQVDatabaseTrack> pending;  // missing or repeated ids, stored at the end
  std::vector<List> lists;
  QVTrackElementReader::Counts tracks;  // as the whole file's track elements left them
  // The file as the load opened it, and the library's record count and change count as the
  // load left them: the library holds what the file does only if nothing else was stored.
  std::shared_ptr<FileHeld> stamp;
  int recordsAfterLoad = 0;
  uint64_t changesAfterLoad = 0;
  int brokenTracks = 0;
  int brokenLists = 0;
  int brokenItems = 0;
  int textsWithEntities = 0;  // kept without what their entity references would have added
  bool tooManyAttributesLogged = false;
};

// ---- save ----

bool QVDatabase::save(QVString const& path, bool writeLists) {
  if (writeLists) QVList::endFilteringForAllLists(true);
  return writeFile(path, writeLists);
}

bool QVDatabase::writeFile(QVString const& path, bool writeLists, unsigned formatThreads,
                           std::atomic<bool> const* cancel) {
  std::lock_guard<std::mutex> oneAtATime(saveLock_);
  std::string pathBytes = path.toStdString();
  if (!unreadableFile_.keepBeforeSaving(pathBytes)) {
    QVLOG("error saving db to '%s'", pathBytes.c_str());
    return false;
  }
  // Copied under the lock held shared, written with no lock: views, decks and searches go on
  // reading meanwhile, and changes made meanwhile are the next save's.
  std::optional<QVTrackStore::Snapshot> records;
  uint64_t recordChanges = 0;
  {
    QVSharedLock guard(lock_);
    records.emplace(records_.snapshot());
    recordChanges = records_.changeCount();
  }
  std::vector<QVList::FileImage> lists;
  if (writeLists) lists = QVList::persistentListImages();

  QVXmlFileWriter writer(pathBytes);
  auto cancelled = [cancel] { return cancel != nullptr && cancel->load(std::memory_order_relaxed); };
  auto write = [&](std::string const& text) {
    writer.out().write(text.data(), static_cast<std::streamsize>(text.size()));
    return !cancelled();
  };
  std::string block = "<database version=\"1\">\n<tracks>\n";
  bool whole = write(block) && formatTracks(*records, formatThreads, write);
  block.clear();
  block.reserve(kWriteBlockBytes + 65536);
  auto flushIfFull = [&] {
    if (block.size() < kWriteBlockBytes) return;
    whole = whole && write(block);
    block.clear();
  };
  block += "</tracks>\n";
  if (writeLists && whole) {
    block += "<lists>\n";
    for (QVList::FileImage const& list : lists) {
      writeList(block, list);
      for (auto const& row : list.rows) {
        writeItem(block, row);
        flushIfFull();
      }
      block += "  </list>\n";
    }
    block += "</lists>\n";
  }
  block += "</database>\n";
  whole = whole && write(block);
  records.reset();  // the texts it pinned may go now
  if (!whole) {
    QVLOG("error: saving db to '%s' abandoned; the file is left as it was", pathBytes.c_str());
    return false;  // the writer removes its temporary
  }
  if (!writer.commit()) {
    QVLOG("error saving db to '%s'", pathBytes.c_str());
    forgetFileHeld();  // the file may be gone or half written
    return false;
  }
  if (writeLists)
    noteFileHeld(stampFile(pathBytes), recordChanges, std::move(lists));
  else
    forgetFileHeld();
  QVLOG("db written OK");
  return true;
}

// ---- load ----

bool QVDatabase::load(QVString const& path, ListCallback listCallback, void* userData) {
  beginLoad(path);
  return finishLoad(listCallback, userData);
}

void QVDatabase::beginLoad(QVString const& path) {
  // Begun already for this file (as early as the start-up can): that load goes on.
  if (loading_ && loading_->path == path.toStdString()) return;
  if (loading_) finishLoad(nullptr, nullptr);  // one load at a time
  loading_ = std::make_shared<LoadState>();
  loading_->path = path.toStdString();
  QVLOG("start reading db (db is at '%s')", loading_->path.c_str());
  if (!FileExists(path) || DirExists(path)) return;
  loading_->opened = true;
  loadThread_ = std::make_unique<QVThread>(&QVDatabase::loadThreadProc, this, 0, -1, "loadDB");
}

bool QVDatabase::loadThreadProc(void* self) {
  auto* database = static_cast<QVDatabase*>(self);
  database->loadFile(*database->loading_);
  return false;
}

void QVDatabase::loadFile(LoadState& state) {
  int64_t const cpuAtStart = platform::threadCpuNanoseconds();
  readFile(state);
  QVLOG("library file read with %.3f s of CPU", static_cast<double>(platform::threadCpuNanoseconds() - cpuAtStart) / 1e9);
}

void QVDatabase::readFile(LoadState& state) {
  sweepWriteLeftovers(folderOfPath(state.path));
  // The worker stores nothing while the file's ids are taken.
  std::lock_guard<std::mutex> gate(loadGate_);
  QVDatabaseFileScanner scanner;
  state.stamp = stampFile(state.path);
  if (!scanner.open(state.path)) {
    QVLOG("error: cannot open xml reader");
    state.opened = false;
    unreadableFile_.markUnreadable(state.path);
    return;
  }
  QVTrackElementReader tracks(static_cast<int64_t>(std::time(nullptr)));
  {
    // Room for as many tracks as the file's size suggests: indexes that grow as the tracks come
    // copy themselves into fresh memory again and again.
    ExclusiveHold guard(*this);
    records_.reserve(static_cast<int>(std::min<size_t>(scanner.fileBytes() / kFileBytesPerTrack, INT_MAX / 2)));
  }
  loadElements(scanner, tracks, state);
  storeBatch(tracks.batch(), state);
  state.tracks = tracks.counts();
  state.brokenTracks += state.tracks.broken;
  state.textsWithEntities = scanner.valuesWithEntities();
  state.damaged = scanner.damaged() || scanner.readFailed() || state.brokenTracks > 0 || state.brokenLists > 0 ||
                  state.brokenItems > 0;
  {
    ExclusiveHold guard(*this);
    // Above every id the file uses, so that no later track of it could have been renumbered
    // onto one of these.
    maxId_ = std::max(maxId_, state.tracks.maxId);
    for (TQVDatabaseTrack& record : state.pending) {
      record.id = -1;
      addOrUpdateInternal(&record);
    }
    state.recordsAfterLoad = records_.size();
    state.changesAfterLoad = records_.changeCount();
  }
  if (!state.parsed) {
    // Another program's file under our name, or no file at all: not an empty library that
    // could be saved over.
    unreadableFile_.markUnreadable(state.path);
  } else if (state.damaged) {
    reportDamage(state);
  }
}

void QVDatabase::reportDamage(LoadState& state) {
  QVLOG("error: failed to parse XML");
  QVLOG("the database file '%s' is damaged: %d tracks, %d lists and %d list rows could not be read", state.path.c_str(),
        state.brokenTracks, state.brokenLists, state.brokenItems);
  std::string const backup = unreadableFile_.keepNow(state.path);
  std::string lost;
  auto count = [&lost](int n, char const* one, char const* many) {
    if (n <= 0) return;
    if (!lost.empty()) lost += ", ";
    lost += std::to_string(n) + " " + (n == 1 ? one : many);
  };
  count(state.brokenTracks, "track", "tracks");
  count(state.brokenLists, "list", "lists");
  count(state.brokenItems, "list entry", "list entries");
  std::string notice = "The library file '" + state.path + "' is damaged. ";
  notice += lost.empty() ? "Every track and list in it could still be read."
                         : "These could not be read and are left out: " + lost + "; everything else was kept.";
  if (state.textsWithEntities > 0) {
    notice += " " + std::to_string(state.textsWithEntities) +
              (state.textsWithEntities == 1 ? " text refers" : " texts refer") +
              " to entities of the file's document type, which are left out.";
  }
  notice += backup.empty() ? " The damaged file could not be copied, so it is not saved over until it can be."
                           : " The file as it was is kept as '" + backup + "'.";
  postUserNotice(notice);
}

bool QVDatabase::finishLoad(ListCallback listCallback, void* userData) {
  loadThread_.reset();  // joins: the file is read
  std::shared_ptr<LoadState> state = std::move(loading_);
  if (!state || !state->opened) return false;
  if (state->tracks.withoutFile > 0) QVLOG("warning: %d track elements without a file name skipped", state->tracks.withoutFile);
  int lists = 0;
  std::vector<QVList::FileImage> fileLists;
  fileLists.reserve(state->lists.size());
  for (LoadState::List& staged : state->lists) {
    QVList::FileImage& image = fileLists.emplace_back();
    image.name = staged.name;
    image.type = staged.type;
    image.subtype = staged.subtype;
    image.cursor = staged.cursor;
    image.rows.reserve(staged.rows.size());
    for (TQVListTrack const& row : staged.rows) image.rows.emplace_back(row.id, row.added);
    QVList* list = listCallback ? listCallback(staged.name, staged.type, staged.subtype, userData) : nullptr;
    if (!list) continue;
    ++lists;
    list->dropSavedOrder();
    list->appendRows(std::move(staged.rows));
    list->setMainCursor(staged.cursor, true, false);
    list->callListChangedCallback();
  }
  noteLoadedFile(*state, std::move(fileLists));
  // The search index is built on the worker while the user starts working.
  {
    std::lock_guard<std::mutex> guard(asyncOpsLock_);
    if (asyncOpsThread_) asyncOpsThread_->wakeUpNow();
  }
  // A damaged file was reported as it was read (reportDamage).
  if (!state->parsed || state->damaged) return false;
  QVLOG("finish reading db (%d tracks, %d lists)[2]", state->tracks.tracks, lists);
  return true;
}

void QVDatabase::noteLoadedFile(LoadState const& state, std::vector<QVList::FileImage> fileLists) {
  std::lock_guard<std::mutex> guard(saveLock_);
  // Whatever the load completed, left out or could not place is written at the next save.
  bool const wholeAsRead = state.parsed && !state.damaged && state.pending.empty() && state.tracks.withoutFile == 0 &&
                           state.tracks.datedNow == 0 && state.recordsAfterLoad == state.tracks.tracks;
  std::vector<QVList::FileImage> lists = QVList::persistentListImages();
  if (!wholeAsRead || lists != fileLists) {
    forgetFileHeld();
    return;
  }
  noteFileHeld(state.stamp, state.changesAfterLoad, std::move(lists));
}

void QVDatabase::loadElements(QVDatabaseFileScanner& scanner, QVTrackElementReader& tracks, LoadState& state) {
  bool inDocument = false;
  bool inTracks = false;
  bool tracksDone = false;
  bool inLists = false;
  bool listsDone = false;
  bool sawDatabase = false;
  // The list being read: its index in state.lists, or -1 (none, or one whose tag is broken).
  int list = -1;
  bool inList = false;
  Element e;
  while (scanner.next(e)) {
    if (e.tooManyAttributes && !state.tooManyAttributesLogged) {
      state.tooManyAttributesLogged = true;
      QVLOG("error: '%s' has an element with more than %d attributes: not read", state.path.c_str(),
            static_cast<int>(kXmlMaxAttributesPerElement));
    }
    if (e.start) {
      if (e.depth == 0) {
        sawDatabase = named(e, "database");
        inDocument = !e.empty && sawDatabase;
      } else if (e.depth == 1 && inDocument && !e.empty) {
        if (!tracksDone && named(e, "tracks")) inTracks = true;
        if (!listsDone && named(e, "lists")) inLists = true;
      } else if (e.depth == 2 && inTracks && named(e, "track")) {
        if (e.broken)
          ++state.brokenTracks;
        else
          readTrack(e, tracks, state);
      } else if (e.depth == 2 && inLists && named(e, "list")) {
        list = -1;
        inList = !e.empty;
        if (e.broken) {
          ++state.brokenLists;  // its items go with it
          continue;
        }
        LoadState::List staged;
        staged.name = listAttributeText(e, "name");
        staged.type = listAttributeInt(e, "type");
        staged.subtype = listAttributeInt(e, "subtype");
        staged.cursor = listAttributeInt(e, "cursor");
        // Room for a row of every track: the rows of the large list a library has (the
        // Database list) then come in without being copied into fresh memory again and again.
        // A list found smaller gives the room back at its end.
        if (inList) staged.rows.reserve(static_cast<size_t>(tracks.counts().tracks));
        state.lists.push_back(std::move(staged));
        list = static_cast<int>(state.lists.size()) - 1;
      } else if (e.depth == 3 && inList && list >= 0 && named(e, "item")) {
        if (e.broken) {
          ++state.brokenItems;
          continue;
        }
        TQVListTrack row;
        row.id = listAttributeInt(e, "id");
        char const* ins = listAttributeValue(e, "ins");
        row.ins = ins && decodeBooleanStr(ins);
        char const* added = listAttributeValue(e, "added");
        row.added = added ? numtext::leadingInt(added) : -1;
        state.lists[list].rows.push_back(std::move(row));
      }
    } else if (e.depth == 1) {
      if (inTracks && named(e, "tracks")) {
        inTracks = false;
        tracksDone = true;
      } else if (inLists && named(e, "lists")) {
        inLists = false;
        listsDone = true;
      }
    } else if (e.depth == 2 && inList) {
      if (list >= 0) {
        QVListRows& rows = state.lists[list].rows;
        if (rows.capacity() > 2 * rows.size()) rows.shrink_to_fit();
      }
      inList = false;
      list = -1;
    }
  }
  // Another program's file under our name is not an empty library: it must not be saved over.
  if (!sawDatabase) QVLOG("error: the root element is not <database>");
  state.parsed = sawDatabase && !scanner.readFailed();
}

void QVDatabase::readTrack(Element const& e, QVTrackElementReader& tracks, LoadState& state) {
  tracks.read(e);
  if (tracks.batch().tracks.size() >= QVTrackElementReader::kBatchTracks) storeBatch(tracks.batch(), state);
}

void QVDatabase::storeBatch(QVTrackElementReader::Batch& batch, LoadState& state) {
  ExclusiveHold guard(*this);
  // The places of a track's texts in the pool are asked for a few tracks ahead of its store,
  // the entries of the texts found there a little later, and their bytes later still: the
  // processor then fetches each while the tracks before are stored, not one by one as each
  // lookup waits for its own.
  constexpr size_t kPlacesAhead = 6;
  constexpr size_t kEntriesAhead = 4;
  constexpr size_t kBytesAhead = 2;
  size_t const count = batch.tracks.size();
  for (size_t at = 0; at < kPlacesAhead && at < count; ++at) records_.prefetchTexts(batch.tracks[at].textHash);
  for (size_t at = 0; at < count; ++at) {
    if (at + kPlacesAhead < count) records_.prefetchTexts(batch.tracks[at + kPlacesAhead].textHash);
    if (at + kEntriesAhead < count) records_.prefetchTextEntries(batch.tracks[at + kEntriesAhead].textHash);
    if (at + kBytesAhead < count) records_.prefetchTextBytes(batch.tracks[at + kBytesAhead].textHash);
    QVTrackElementReader::Parsed& parsed = batch.tracks[at];
    std::string_view texts[QVStoredTrack::kTextCount];
    for (int i = 0; i < QVStoredTrack::kTextCount; ++i) texts[i] = batch.text(parsed, i);
    QVStoredTrack& r = parsed.numbers;
    // Taken already: by an earlier element of this file, or by a track stored before the load.
    if (r.id < 0 || records_.contains(r.id)) {
      // Rare: kept as a whole record and stored once every id of the file is known.
      TQVDatabaseTrack later;
      QVTrackStore::toTrack(r, texts, &later);
      state.pending.push_back(std::move(later));
      continue;
    }
    maxId_ = std::max(maxId_, r.id);
    records_.store(r, texts, parsed.textHash);
  }
  batch.clear();
}
