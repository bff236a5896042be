// The database file: every track on one line, then the persistent lists with their rows.
//
// Writing builds the whole file in memory and replaces the old one in one step (temporary
// file, checked writes, fsync, rename): a full disk or any failure leaves the previous file
// as it was and returns false. Reading streams the file node by node, never building a tree.
//
// A damaged file must not cost the user a library. What a load read before a parse error
// stays, and the file is copied under a dated backup name before the first save over it, so
// the unread rest is still on disk. Ids are the file's where it has usable ones: an id is kept
// when it is 0 or more and not yet taken, so the lists' items go on naming the right tracks;
// only missing or repeated ids get fresh ones, above every id the file uses.
#include <libxml/parser.h>
#include <libxml/xmlreader.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <ctime>
#include <deque>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "common/AtomicFile.h"
#include "common/FileUtils.h"
#include "common/NumberText.h"
#include "common/QVLogging.h"
#include "common/QVUtilities.h"
#include "common/XMLHelpers.h"
#include "database/QVDatabase.h"
#include "database/QVList.h"

namespace {

// ---- writing ----

class TrackLine {
 public:
  explicit TrackLine(std::string& out) : out_(out) { out_ += "<track "; }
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
  void text(char const* name, QVString const& value) {
    if (!value.isEmpty()) raw(name, EscapeStrForXML(value.toStdString()));
  }
  // A file name that is not UTF-8 cannot stand in the file as it is: it is written as a file
  // URL, which keeps every byte. Every other name is written as it always was.
  void path(char const* name, QVString const& value) {
    text(name, value.hasEscapedBytes() ? convertLocalFileToURL(value) : value);
  }
  void flag(char const* name, bool value) { raw(name, value ? "true" : "false"); }

 private:
  std::string& out_;
};

void writeTrack(std::string& out, TQVDatabaseTrack const& r) {
  TrackLine line(out);
  char name[16];
  line.integer("id", r.id);
  for (int field = 0; field < kTagFieldCount; ++field) {
    if (field == static_cast<int>(TagFieldTypes::fnam)) {
      line.path(CTagIDs[field], r.tags[field]);
    } else {
      line.text(CTagIDs[field], r.tags[field]);
    }
  }
  line.decimal("bpm", r.bpm);
  if (r.suggested_bpm != -1) line.decimal("suggested_bpm", r.suggested_bpm);
  line.integer("duration_ms", r.duration_ms);
  if (r.pgainValid) line.decimal("pgain", r.pgain);
  line.integer("pitch_key", r.pitch_key);
  line.decimal("eql", r.eql);
  line.decimal("eqm", r.eqm);
  line.decimal("eqh", r.eqh);
  line.integer("currentcue", r.current_cue + 1);
  for (int i = 0; i < TQVDatabaseTrack::kCueCount; ++i) {
    if (r.cues[i] <= 0) continue;
    std::snprintf(name, sizeof name, "cue%d", i + 1);
    line.integer(name, r.cues[i]);
  }
  line.integer("cue_in", r.cue_in);
  line.integer("cue_out", r.cue_out);
  if (r.cue_in_user) line.raw("cue_in_user", "true");
  if (r.cue_out_user) line.raw("cue_out_user", "true");
  for (int i = 0; i < TQVDatabaseTrack::kLoopCount; ++i) {
    if (r.loops[i].in <= 0) continue;
    std::snprintf(name, sizeof name, "loop%d_in", i + 1);
    line.integer(name, r.loops[i].in);
    std::snprintf(name, sizeof name, "loop%d_out", i + 1);
    line.integer(name, r.loops[i].out);
  }
  line.integer("size", r.size);
  if (r.gnr1 >= 0) line.integer("gnr1", r.gnr1);
  if (r.gnr2 >= 0) line.integer("gnr2", r.gnr2);
  if (r.gnr3 >= 0) line.integer("gnr3", r.gnr3);
  if (r.hid >= 0) line.integer("hid", r.hid);
  if (r.highlightColorSet) {
    QVColorFloat color{r.highlightColor[0], r.highlightColor[1], r.highlightColor[2], 1.0f};
    line.raw("highlightColor", encodeColorStr2(color, false));
  }
  if (r.mediatype >= 0) line.integer("mediatype", r.mediatype);
  if (r.ostatus > 0) line.integer("ostatus", r.ostatus);
  line.text("imgurl", r.imgurl);
  line.path("linkedfile", r.linkedfile);
  line.flag("isnew", r.isnew);
  line.flag("explicit", r.explicit_);
  if (r.rating > 0) line.decimal("rating", r.rating);
  line.integer("playCount", r.playCount);
  if (r.bitRate > 0) line.integer("bitRate", r.bitRate);
  if (r.bitDepth > 0) line.integer("bitDepth", r.bitDepth);
  if (r.sr > 0) line.integer("sr", r.sr);
  if (r.ch > 0) line.integer("ch", r.ch);
  line.integer("dtAdded", r.dtAdded);
  line.integer("dtPlayed", r.dtPlayed);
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

std::unordered_map<std::string_view, int> const& trackAttrByName() {
  static auto const* table = [] {
    auto* t = new std::unordered_map<std::string_view, int>();
    static std::string names[kTrackAttrCount];
    auto add = [&](int attr, std::string name) {
      names[attr] = std::move(name);
      (*t)[names[attr]] = attr;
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
    return t;
  }();
  return *table;
}

// The values of one element's attributes, null where missing.
struct AttrValues {
  char const* value[kTrackAttrCount] = {};
  std::deque<std::string> joined;  // values made of several nodes (entity references left out); rare

  int integer(int a) const { return value[a] ? decodeIntStr(value[a]) : -1; }
  int64_t integer64(int a, int64_t missing) const { return value[a] ? numtext::leadingInt(value[a]) : missing; }
  float decimal(int a) const { return value[a] ? decodeFloatStr(value[a]) : 0.0f; }
  bool flag(int a) const { return value[a] && decodeBooleanStr(value[a]); }
  QVString text(int a) const {
    if (!value[a]) return QVString();
    return QVString::fromUtf8(value[a]);
  }
  // Paths come back from the file URL a name that is not UTF-8 was written as (decoded before
  // the cut: the URL is longer than the name).
  QVString path(int a) const {
    if (!value[a] || std::strncmp(value[a], "file:///", 8) != 0) return text(a);
    QVString path;
    convertURLToLocalFile(QVString::fromUtf8(value[a]), path);
    tracktext::cutStoredText(path);
    return path;
  }
};

int clampInt(int value, int lo, int hi) { return std::clamp(value, lo, hi); }

}  // namespace

struct QVDatabase::LoadState {
  ListCallback callback = nullptr;
  void* userData = nullptr;
  int maxIdRead = -1;
  std::unordered_set<int> usedIds;          // ids stored by this load
  std::vector<TQVDatabaseTrack> pending;    // missing or repeated ids, stored at the end
  std::unordered_map<void const*, int> attrByNamePointer;  // the parser's names are interned
  int64_t now = 0;
  int tracks = 0;
  int lists = 0;
  int tracksWithoutFile = 0;  // skipped: a record without a path is no track
};

// ---- save ----

bool QVDatabase::save(QVString const& path, bool writeLists) {
  std::string pathBytes = path.toStdString();
  if (!unreadableFile_.keepBeforeSaving(pathBytes)) {
    QVLOG("error saving db to '%s'", pathBytes.c_str());
    return false;
  }
  std::string text;
  text += "<database version=\"1\">\n<tracks>\n";
  {
    // Shared: stored records are already cut to the file's limits, so writing only reads them,
    // and views and decks go on reading meanwhile.
    QVSharedLock guard(lock_);
    text.reserve(text.size() + static_cast<size_t>(records_.size()) * 400);
    std::as_const(records_).forEach([&text](TQVDatabaseTrack const& record) { writeTrack(text, record); });
  }
  text += "</tracks>\n";
  if (writeLists) {
    QVList::endFilteringForAllLists(true);
    text += "<lists>\n";
    QVList::writePersistentLists(text);
    text += "</lists>\n";
  }
  text += "</database>\n";
  QVXmlFileWriter writer(pathBytes);
  writer.out() << text;
  if (!writer.commit()) {
    QVLOG("error saving db to '%s'", pathBytes.c_str());
    return false;
  }
  QVLOG("db written OK");
  return true;
}

// ---- load ----

bool QVDatabase::load(QVString const& path, ListCallback listCallback, void* userData) {
  std::string pathBytes = path.toStdString();
  QVLOG("start reading db (db is at '%s')", pathBytes.c_str());
  if (!FileExists(path) || DirExists(path)) return false;
  sweepWriteLeftovers(folderOfPath(pathBytes));
  // The worker stores nothing while the file's ids are taken.
  std::lock_guard<std::mutex> gate(loadGate_);
  std::string bytes;
  xmlTextReaderPtr reader = readXmlFileBytes(pathBytes.c_str(), bytes) ? openXmlReader(bytes, pathBytes.c_str()) : nullptr;
  if (!reader) {
    QVLOG("error: cannot open xml reader");
    unreadableFile_.markUnreadable(pathBytes);
    return false;
  }
  LoadState state;
  state.callback = listCallback;
  state.userData = userData;
  state.now = static_cast<int64_t>(std::time(nullptr));
  bool parsed = loadNewInternal(reader, state);
  xmlFreeTextReader(reader);

  {
    ExclusiveHold guard(*this);
    // Above every id the file uses, so that no later track of it could have been renumbered
    // onto one of these.
    maxId_ = std::max(maxId_, state.maxIdRead);
    for (TQVDatabaseTrack& record : state.pending) {
      record.id = -1;
      addOrUpdateInternal(&record);
    }
  }
  if (state.tracksWithoutFile > 0) QVLOG("warning: %d track elements without a file name skipped", state.tracksWithoutFile);
  if (!parsed) {
    QVLOG("error: failed to parse XML");
    unreadableFile_.markUnreadable(pathBytes);
    return false;
  }
  QVLOG("finish reading db (%d tracks, %d lists)[2]", state.tracks, state.lists);
  return true;
}

bool QVDatabase::loadNewInternal(_xmlTextReader* reader, LoadState& state) {
  bool inDocument = false;
  bool inTracks = false;
  bool tracksDone = false;
  bool inLists = false;
  bool listsDone = false;
  bool sawDatabase = false;
  int result;
  while ((result = xmlTextReaderRead(reader)) == 1) {
    int type = xmlTextReaderNodeType(reader);
    int depth = xmlTextReaderDepth(reader);
    char const* name = reinterpret_cast<char const*>(xmlTextReaderConstName(reader));
    if (!name) continue;
    if (type == XML_READER_TYPE_ELEMENT) {
      bool empty = xmlTextReaderIsEmptyElement(reader) == 1;
      if (depth == 0) {
        sawDatabase = std::strcmp(name, "database") == 0;
        inDocument = !empty && sawDatabase;
      } else if (depth == 1 && inDocument && !empty) {
        if (!tracksDone && std::strcmp(name, "tracks") == 0) inTracks = true;
        if (!listsDone && std::strcmp(name, "lists") == 0) inLists = true;
      } else if (depth == 2 && inTracks && std::strcmp(name, "track") == 0) {
        processXmlTrackNewInternal(reader, state);
      } else if (depth == 2 && inLists && std::strcmp(name, "list") == 0) {
        processXmlListNewInternal(reader, state);
      }
    } else if (type == XML_READER_TYPE_END_ELEMENT && depth == 1) {
      if (inTracks && std::strcmp(name, "tracks") == 0) {
        inTracks = false;
        tracksDone = true;
      } else if (inLists && std::strcmp(name, "lists") == 0) {
        inLists = false;
        listsDone = true;
      }
    }
  }
  // Another program's file under our name is not an empty library: it must not be saved over.
  if (result == 0 && !sawDatabase) QVLOG("error: the root element is not <database>");
  return result == 0 && sawDatabase;
}

void QVDatabase::processXmlTrackNewInternal(_xmlTextReader* reader, LoadState& state) {
  AttrValues v;
  xmlNode* node = xmlTextReaderCurrentNode(reader);
  auto const& byName = trackAttrByName();
  for (xmlAttr* attr = node ? node->properties : nullptr; attr; attr = attr->next) {
    if (!attr->name) continue;
    int which;
    auto cached = state.attrByNamePointer.find(attr->name);
    if (cached != state.attrByNamePointer.end()) {
      which = cached->second;
    } else {
      auto known = byName.find(reinterpret_cast<char const*>(attr->name));
      which = known == byName.end() ? -1 : known->second;
      // Bounded: a parser that does not intern names must not make this grow per track.
      if (state.attrByNamePointer.size() < 512) state.attrByNamePointer.emplace(attr->name, which);
    }
    if (which < 0) continue;
    xmlNode* only = attr->children;
    if (!only) {
      v.value[which] = "";
    } else if (!only->next && only->type == XML_TEXT_NODE && only->content) {
      v.value[which] = reinterpret_cast<char const*>(only->content);
    } else {
      v.joined.emplace_back(xmlAttributeText(attr));
      v.value[which] = v.joined.back().c_str();
    }
  }

  TQVDatabaseTrack r;
  QVDatabase::resetTrack(&r, false);
  int fileId = v.integer(aId);
  for (int i = 0; i < kTagFieldCount; ++i) {
    r.tags[i] = i == static_cast<int>(TagFieldTypes::fnam) ? v.path(aTag0 + i) : v.text(aTag0 + i);
  }
  r.bpm = v.decimal(aBpm);
  r.suggested_bpm = v.value[aSuggestedBpm] ? v.decimal(aSuggestedBpm) : -1.0f;
  r.duration_ms = v.integer(aDurationMs);
  if (r.duration_ms <= 0) {
    int64_t seconds = v.integer(aDuration);
    r.duration_ms = seconds > 0 ? static_cast<int>(std::min<int64_t>(seconds * 1000, INT_MAX)) : static_cast<int>(seconds);
  }
  r.pgain = v.decimal(aPgain);
  r.pgainValid = v.value[aPgain] != nullptr;
  r.pitch_key = clampInt(v.integer(aPitchKey), 0, 24);
  r.eql = v.decimal(aEql);
  r.eqm = v.decimal(aEqm);
  r.eqh = v.decimal(aEqh);
  int currentCue = v.integer(aCurrentCue);
  r.current_cue = currentCue >= 1 && currentCue <= TQVDatabaseTrack::kCueCount ? currentCue - 1 : 0;
  for (int i = 0; i < TQVDatabaseTrack::kCueCount; ++i) r.cues[i] = std::max(0, v.integer(aCue1 + i));
  r.cue_in = std::max(0, v.integer(aCueIn));
  r.cue_out = v.integer(aCueOut);
  r.cue_in_user = v.flag(aCueInUser);
  r.cue_out_user = v.flag(aCueOutUser);
  for (int i = 0; i < TQVDatabaseTrack::kLoopCount; ++i) {
    r.loops[i].in = v.integer(aLoop1In + i);
    r.loops[i].out = v.integer(aLoop1Out + i);
  }
  r.size = v.integer(aSize);
  r.gnr1 = clampInt(v.integer(aGnr1), -1, 254);
  r.gnr2 = clampInt(v.integer(aGnr2), -1, 254);
  r.gnr3 = clampInt(v.integer(aGnr3), -1, 254);
  r.hid = v.integer(aHid);
  r.highlightColorSet = v.value[aHighlightColor] != nullptr;
  if (r.highlightColorSet) {
    QVColorFloat color = decodeColorStr2(v.value[aHighlightColor]);
    r.highlightColor[0] = color.r;
    r.highlightColor[1] = color.g;
    r.highlightColor[2] = color.b;
    r.highlightColor[3] = color.a;
  }
  r.mediatype = std::max(0, v.integer(aMediatype));
  r.ostatus = clampInt(v.integer(aOstatus), 0, 4);
  r.explicit_ = v.flag(aExplicit);
  r.isnew = v.flag(aIsnew);
  r.imgurl = v.text(aImgurl);
  r.linkedfile = v.path(aLinkedfile);
  r.rating = v.decimal(aRating);
  r.playCount = std::max(0, v.integer(aPlayCount));
  r.bitRate = v.integer(aBitRate);
  r.bitDepth = v.integer(aBitDepth);
  r.sr = v.integer(aSr);
  r.ch = v.integer(aCh);
  r.dtAdded = v.integer64(aDtAdded, state.now);
  r.dtPlayed = v.integer64(aDtPlayed, 0);

  state.maxIdRead = std::max(state.maxIdRead, fileId);
  if (r.tag(TagFieldTypes::fnam).isEmpty()) {
    ++state.tracksWithoutFile;
    return;
  }
  ++state.tracks;
  prepareStoredTexts(&r);
  ExclusiveHold guard(*this);
  // Taken already: by an earlier element of this file, or by a track stored before the load.
  if (fileId < 0 || state.usedIds.count(fileId) != 0 || records_.contains(fileId)) {
    state.pending.push_back(std::move(r));
    return;
  }
  r.id = fileId;
  state.usedIds.insert(fileId);
  addOrUpdateInternal(&r);
}

void QVDatabase::processXmlListNewInternal(_xmlTextReader* reader, LoadState& state) {
  bool empty = xmlTextReaderIsEmptyElement(reader) == 1;
  QVString name = decodeNewStrNode2(reader, "name");
  int type = decodeNewIntNode(reader, "type");
  int subtype = decodeNewIntNode(reader, "subtype");
  int cursor = decodeNewIntNode(reader, "cursor");
  QVList* list = state.callback ? state.callback(name, type, subtype, state.userData) : nullptr;
  if (list) {
    ++state.lists;
    list->dropSavedOrder();
  }
  if (!empty) {
    // Read up to this element's end; without a list its items are passed over.
    while (xmlTextReaderRead(reader) == 1) {
      int nodeType = xmlTextReaderNodeType(reader);
      int depth = xmlTextReaderDepth(reader);
      if (nodeType == XML_READER_TYPE_END_ELEMENT && depth == 2) break;
      if (!list || nodeType != XML_READER_TYPE_ELEMENT || depth != 3) continue;
      char const* element = reinterpret_cast<char const*>(xmlTextReaderConstName(reader));
      if (!element || std::strcmp(element, "item") != 0) continue;
      TQVListTrack row;
      row.id = decodeNewIntNode(reader, "id");
      row.ins = decodeNewBooleanNode(reader, "ins");
      bool found = false;
      QVString added = decodeNewStrNode2(reader, "added", &found);
      row.added = found ? numtext::leadingInt(added.toStdString().c_str()) : -1;
      list->addLine(row, -1, false, false);
    }
  }
  if (!list) return;
  list->setMainCursor(cursor, true, false);
  list->callListChangedCallback();
}
