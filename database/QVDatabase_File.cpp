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
#include <iterator>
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
#include "platform/system/PlatformClock.h"

namespace {

// ---- writing ----

constexpr size_t kWriteBlockBytes = 1 << 18;
// Tracks stored under one exclusive hold while a file is read: few enough that a reader
// waits well under a millisecond.
constexpr size_t kStoreBatch = 64;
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

// The attributes of a track element, in no particular order.
enum TrackAttr : int {
  aId,
  aTag0,
  aBpm = aTag0 + kTagFieldCount,
  aSuggestedBpm,
  aDurationMs,
  aDuration,
  aPgain,
  aPitchKey,
  aEql,
  aEqm,
  aEqh,
  aCurrentCue,
  aCue1,
  aCueIn = aCue1 + TQVDatabaseTrack::kCueCount,
  aCueOut,
  aCueInUser,
  aCueOutUser,
  aLoop1In,
  aLoop1Out = aLoop1In + TQVDatabaseTrack::kLoopCount,
  aSize = aLoop1Out + TQVDatabaseTrack::kLoopCount,
  aGnr1,
  aGnr2,
  aGnr3,
  aHid,
  aHighlightColor,
  aMediatype,
  aOstatus,
  aUnreadable,
  aExplicit,
  aIsnew,
  aImgurl,
  aLinkedfile,
  aRating,
  aPlayCount,
  aBitRate,
  aBitDepth,
  aSr,
  aCh,
  aDtAdded,
  aDtPlayed,
  kTrackAttrCount
};

// The attributes' names, by attribute, and a table that finds an attribute by its name:
// open addressing over a hash of the name, one or two probes a name.
class TrackAttrNames {
 public:
  TrackAttrNames() {
    auto add = [&](int attr, std::string name) {
      names_[attr] = std::move(name);
      std::string_view const view = names_[attr];
      size_t i = hash(view) & kMask;
      while (slots_[i].attr >= 0) i = (i + 1) & kMask;
      slots_[i] = {view, attr};
    };
    add(aId, "id");
    for (int i = 0; i < kTagFieldCount; ++i) add(aTag0 + i, CTagIDs[i]);
    add(aBpm, "bpm");
    add(aSuggestedBpm, "suggested_bpm");
    add(aDurationMs, "duration_ms");
    add(aDuration, "duration");
    add(aPgain, "pgain");
    add(aPitchKey, "pitch_key");
    add(aEql, "eql");
    add(aEqm, "eqm");
    add(aEqh, "eqh");
    add(aCurrentCue, "currentcue");
    for (int i = 0; i < TQVDatabaseTrack::kCueCount; ++i) add(aCue1 + i, "cue" + std::to_string(i + 1));
    add(aCueIn, "cue_in");
    add(aCueOut, "cue_out");
    add(aCueInUser, "cue_in_user");
    add(aCueOutUser, "cue_out_user");
    for (int i = 0; i < TQVDatabaseTrack::kLoopCount; ++i) {
      add(aLoop1In + i, "loop" + std::to_string(i + 1) + "_in");
      add(aLoop1Out + i, "loop" + std::to_string(i + 1) + "_out");
    }
    add(aSize, "size");
    add(aGnr1, "gnr1");
    add(aGnr2, "gnr2");
    add(aGnr3, "gnr3");
    add(aHid, "hid");
    add(aHighlightColor, "highlightColor");
    add(aMediatype, "mediatype");
    add(aOstatus, "ostatus");
    add(aUnreadable, "unreadable");
    add(aExplicit, "explicit");
    add(aIsnew, "isnew");
    add(aImgurl, "imgurl");
    add(aLinkedfile, "linkedfile");
    add(aRating, "rating");
    add(aPlayCount, "playCount");
    add(aBitRate, "bitRate");
    add(aBitDepth, "bitDepth");
    add(aSr, "sr");
    add(aCh, "ch");
    add(aDtAdded, "dtAdded");
    add(aDtPlayed, "dtPlayed");
  }

  // The attribute of that name, -1 for one a track does not have.
  int find(std::string_view name) const {
    for (size_t i = hash(name) & kMask;; i = (i + 1) & kMask) {
      if (slots_[i].attr < 0) return -1;
      if (slots_[i].name == name) return slots_[i].attr;
    }
  }
  std::string_view name(int attr) const { return names_[attr]; }

 private:
  static constexpr size_t kSlots = 256;  // more than three times the names
  static constexpr size_t kMask = kSlots - 1;
  struct Slot {
    std::string_view name;
    int attr = -1;
  };
  static uint32_t hash(std::string_view name) {
    uint32_t h = 2166136261u;  // FNV-1a
    for (char c : name) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
    return h;
  }

  std::string names_[kTrackAttrCount];
  Slot slots_[kSlots];
};

TrackAttrNames const& trackAttrNames() {
  static auto const* names = new TrackAttrNames();
  return *names;
}

// The values of one element's attributes, null where missing; each is followed by a zero
// byte, as the number readers want.
struct AttrValues {
  char const* value[kTrackAttrCount] = {};
  size_t length[kTrackAttrCount] = {};

  int integer(int a) const { return value[a] ? decodeIntStr(std::string_view(value[a], length[a])) : -1; }
  int64_t integer64(int a, int64_t missing) const {
    return value[a] ? numtext::leadingInt(std::string_view(value[a], length[a])) : missing;
  }
  float decimal(int a) const { return value[a] ? decodeFloatStr(std::string_view(value[a], length[a])) : 0.0f; }
  bool flag(int a) const { return value[a] && decodeBooleanStr(value[a]); }
  std::string_view text(int a) const {
    return value[a] ? tracktext::cutStoredTextUtf8(std::string_view(value[a], length[a])) : std::string_view();
  }
};

// Whether two short texts (attribute names) are equal, compared a word or two at a time
// inline: a call to the library's comparison costs more than the comparing.
bool sameShortText(std::string_view a, std::string_view b) {
  size_t const n = a.size();
  if (n != b.size()) return false;
  if (n > 16) return std::memcmp(a.data(), b.data(), n) == 0;
  auto same = [&](size_t at, auto word) {
    std::memcpy(&word, a.data() + at, sizeof word);
    auto other = word;
    std::memcpy(&other, b.data() + at, sizeof other);
    return word == other;
  };
  // Two words that overlap where the text is shorter than both together.
  if (n >= 8) return same(0, uint64_t{}) && same(n - 8, uint64_t{});
  if (n >= 4) return same(0, uint32_t{}) && same(n - 4, uint32_t{});
  for (size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// The attribute that followed each one in the last track that had it: the writer names a
// track's attributes in one order and leaves out those a track has no value for, which moves
// the place of every attribute after one left out but changes only what follows the one before
// it; so a name is mostly recognised by one comparison.
struct AttrNameCache {
  int following[kTrackAttrCount + 1];  // [0]: a track's first; -1: none known
  TrackAttrNames const& names = trackAttrNames();

  AttrNameCache() { std::fill(std::begin(following), std::end(following), -1); }

  // The attribute of that name, `previous` the one recognised before it in the track (-1: none).
  int lookup(int previous, std::string_view name) {
    int& guess = following[previous + 1];
    if (guess >= 0 && sameShortText(names.name(guess), name)) return guess;
    int const which = names.find(name);
    if (which >= 0) guess = which;
    return which;
  }
};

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
  int maxIdRead = -1;
  std::vector<TQVDatabaseTrack> pending;  // missing or repeated ids, stored at the end
  // Tracks read but not stored yet: they are stored a batch at a time, under one exclusive
  // hold, their texts kept meanwhile in one buffer.
  struct Parsed {
    QVStoredTrack numbers;
    uint32_t textStart[QVStoredTrack::kTextCount];
    uint32_t textLength[QVStoredTrack::kTextCount];
    uint32_t textHash[QVStoredTrack::kTextCount];
  };
  std::vector<Parsed> batch;
  std::string batchTexts;
  AttrNameCache names;
  std::vector<List> lists;
  int64_t now = 0;
  int tracks = 0;
  int tracksWithoutFile = 0;  // skipped: a record without a path is no track
  int tracksDatedNow = 0;     // without the time they were added: given the load's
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
  state.now = static_cast<int64_t>(std::time(nullptr));
  {
    // Room for as many tracks as the file's size suggests: indexes that grow as the tracks come
    // copy themselves into fresh memory again and again.
    ExclusiveHold guard(*this);
    records_.reserve(static_cast<int>(std::min<size_t>(scanner.fileBytes() / kFileBytesPerTrack, INT_MAX / 2)));
  }
  loadElements(scanner, state);
  storeBatch(state);
  state.textsWithEntities = scanner.valuesWithEntities();
  state.damaged = scanner.damaged() || scanner.readFailed() || state.brokenTracks > 0 || state.brokenLists > 0 ||
                  state.brokenItems > 0;
  {
    ExclusiveHold guard(*this);
    // Above every id the file uses, so that no later track of it could have been renumbered
    // onto one of these.
    maxId_ = std::max(maxId_, state.maxIdRead);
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
  if (state->tracksWithoutFile > 0) QVLOG("warning: %d track elements without a file name skipped", state->tracksWithoutFile);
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
  QVLOG("finish reading db (%d tracks, %d lists)[2]", state->tracks, lists);
  return true;
}

void QVDatabase::noteLoadedFile(LoadState const& state, std::vector<QVList::FileImage> fileLists) {
  std::lock_guard<std::mutex> guard(saveLock_);
  // Whatever the load completed, left out or could not place is written at the next save.
  bool const wholeAsRead = state.parsed && !state.damaged && state.pending.empty() && state.tracksWithoutFile == 0 &&
                           state.tracksDatedNow == 0 && state.recordsAfterLoad == state.tracks;
  std::vector<QVList::FileImage> lists = QVList::persistentListImages();
  if (!wholeAsRead || lists != fileLists) {
    forgetFileHeld();
    return;
  }
  noteFileHeld(state.stamp, state.changesAfterLoad, std::move(lists));
}

void QVDatabase::loadElements(QVDatabaseFileScanner& scanner, LoadState& state) {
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
          processTrack(e, state);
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
        if (inList) staged.rows.reserve(static_cast<size_t>(state.tracks));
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

void QVDatabase::processTrack(QVDatabaseFileScanner::Element const& e, LoadState& state) {
  AttrValues v;
  int previous = -1;
  for (auto const& attribute : e.attributes) {
    int const which = state.names.lookup(previous, attribute.name);
    if (which < 0) continue;
    previous = which;
    if (v.value[which] != nullptr) {  // an attribute given twice: XML does not allow it
      ++state.brokenTracks;
      return;
    }
    v.value[which] = attribute.value.data();
    v.length[which] = attribute.value.size();
  }

  QVStoredTrack r;  // the empty record of resetTrack
  int const fileId = v.integer(aId);
  std::string_view texts[QVStoredTrack::kTextCount];
  for (int i = 0; i < kTagFieldCount; ++i) texts[i] = v.text(aTag0 + i);
  texts[QVStoredTrack::kImgUrl] = v.text(aImgurl);
  texts[QVStoredTrack::kLinkedFile] = v.text(aLinkedfile);
  // Paths come back from the file URL a name that is not UTF-8 was written as (decoded before
  // the cut: the URL is longer than the name).
  std::string decodedPaths[2];
  int const pathTexts[2] = {static_cast<int>(TagFieldTypes::fnam), QVStoredTrack::kLinkedFile};
  int const pathAttrs[2] = {aTag0 + static_cast<int>(TagFieldTypes::fnam), aLinkedfile};
  for (int p = 0; p < 2; ++p) {
    char const* value = v.value[pathAttrs[p]];
    if (!value || std::strncmp(value, "file:///", 8) != 0) continue;
    QVString path;
    convertURLToLocalFile(QVString::fromUtf8(value), path);
    tracktext::cutStoredText(path);
    decodedPaths[p] = path.toStdString();
    texts[pathTexts[p]] = decodedPaths[p];
  }
  r.bpm = v.decimal(aBpm);
  r.suggested_bpm = v.value[aSuggestedBpm] ? v.decimal(aSuggestedBpm) : -1.0f;
  r.duration_ms = v.integer(aDurationMs);
  if (r.duration_ms <= 0) {
    int64_t seconds = v.integer(aDuration);
    r.duration_ms = seconds > 0 ? static_cast<int>(std::min<int64_t>(seconds * 1000, INT_MAX)) : static_cast<int>(seconds);
  }
  r.pgain = v.decimal(aPgain);
  r.set(QVStoredTrack::kPgainValid, v.value[aPgain] != nullptr);
  r.pitch_key = std::clamp(v.integer(aPitchKey), 0, 24);
  r.eq[0] = v.decimal(aEql);
  r.eq[1] = v.decimal(aEqm);
  r.eq[2] = v.decimal(aEqh);
  int currentCue = v.integer(aCurrentCue);
  r.current_cue = currentCue >= 1 && currentCue <= TQVDatabaseTrack::kCueCount ? currentCue - 1 : 0;
  for (int i = 0; i < TQVDatabaseTrack::kCueCount; ++i) r.cues[i] = std::max(0, v.integer(aCue1 + i));
  r.cue_in = std::max(0, v.integer(aCueIn));
  r.cue_out = v.integer(aCueOut);
  r.set(QVStoredTrack::kCueInUser, v.flag(aCueInUser));
  r.set(QVStoredTrack::kCueOutUser, v.flag(aCueOutUser));
  for (int i = 0; i < TQVDatabaseTrack::kLoopCount; ++i) {
    r.loops[i].in = v.integer(aLoop1In + i);
    r.loops[i].out = v.integer(aLoop1Out + i);
  }
  r.size = v.integer(aSize);
  for (int i = 0; i < 3; ++i) r.gnr[i] = std::clamp(v.integer(aGnr1 + i), -1, 254);
  r.hid = v.integer(aHid);
  if (v.value[aHighlightColor]) {
    r.set(QVStoredTrack::kHighlightColorSet, true);
    QVColorFloat color = decodeColorStr2(v.value[aHighlightColor]);
    r.highlightColor[0] = color.r;
    r.highlightColor[1] = color.g;
    r.highlightColor[2] = color.b;
    r.highlightColor[3] = color.a;
  }
  r.mediatype = std::max(0, v.integer(aMediatype));
  r.ostatus = std::clamp(v.integer(aOstatus), 0, 4);
  r.set(QVStoredTrack::kExplicit, v.flag(aExplicit));
  r.set(QVStoredTrack::kUnreadable, v.flag(aUnreadable));
  r.set(QVStoredTrack::kIsNew, v.flag(aIsnew));
  r.rating = v.decimal(aRating);
  r.playCount = std::max(0, v.integer(aPlayCount));
  r.bitRate = v.integer(aBitRate);
  r.bitDepth = v.integer(aBitDepth);
  r.sr = v.integer(aSr);
  r.ch = v.integer(aCh);
  r.dtAdded = v.integer64(aDtAdded, state.now);
  if (v.value[aDtAdded] == nullptr) ++state.tracksDatedNow;
  r.dtPlayed = v.integer64(aDtPlayed, 0);

  state.maxIdRead = std::max(state.maxIdRead, fileId);
  if (texts[static_cast<int>(TagFieldTypes::fnam)].empty()) {
    ++state.tracksWithoutFile;
    return;
  }
  ++state.tracks;
  r.id = fileId;
  LoadState::Parsed& parsed = state.batch.emplace_back();
  parsed.numbers = r;
  for (int i = 0; i < QVStoredTrack::kTextCount; ++i) {
    parsed.textStart[i] = static_cast<uint32_t>(state.batchTexts.size());
    parsed.textLength[i] = static_cast<uint32_t>(texts[i].size());
    parsed.textHash[i] = QVTextPool::hashOf(texts[i]);
    state.batchTexts += texts[i];
  }
  if (state.batch.size() >= kStoreBatch) storeBatch(state);
}

void QVDatabase::storeBatch(LoadState& state) {
  ExclusiveHold guard(*this);
  // The places of a track's texts in the pool are asked for a few tracks ahead of its store,
  // the entries of the texts found there a little later, and their bytes later still: the
  // processor then fetches each while the tracks before are stored, not one by one as each
  // lookup waits for its own.
  constexpr size_t kPlacesAhead = 6;
  constexpr size_t kEntriesAhead = 4;
  constexpr size_t kBytesAhead = 2;
  size_t const count = state.batch.size();
  for (size_t at = 0; at < kPlacesAhead && at < count; ++at) records_.prefetchTexts(state.batch[at].textHash);
  for (size_t at = 0; at < count; ++at) {
    if (at + kPlacesAhead < count) records_.prefetchTexts(state.batch[at + kPlacesAhead].textHash);
    if (at + kEntriesAhead < count) records_.prefetchTextEntries(state.batch[at + kEntriesAhead].textHash);
    if (at + kBytesAhead < count) records_.prefetchTextBytes(state.batch[at + kBytesAhead].textHash);
    LoadState::Parsed& parsed = state.batch[at];
    std::string_view texts[QVStoredTrack::kTextCount];
    for (int i = 0; i < QVStoredTrack::kTextCount; ++i) {
      texts[i] = std::string_view(state.batchTexts).substr(parsed.textStart[i], parsed.textLength[i]);
    }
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
  state.batch.clear();
  state.batchTexts.clear();
}
