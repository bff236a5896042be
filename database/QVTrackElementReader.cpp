#include "database/QVTrackElementReader.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>

#include "common/NumberText.h"
#include "common/QVColorFloat.h"
#include "common/QVUtilities.h"
#include "common/XMLHelpers.h"
#include "database/TQVDatabaseTrack.h"
#include "tags/QVTag.h"

namespace {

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

}  // namespace

struct QVTrackElementReader::NameCache {
  AttrNameCache cache;
};

QVTrackElementReader::QVTrackElementReader(int64_t now) : names_(std::make_unique<NameCache>()), now_(now) {}

QVTrackElementReader::~QVTrackElementReader() = default;

void QVTrackElementReader::read(QVDatabaseFileScanner::Element const& e) {
  AttrValues v;
  int previous = -1;
  for (auto const& attribute : e.attributes) {
    int const which = names_->cache.lookup(previous, attribute.name);
    if (which < 0) continue;
    previous = which;
    if (v.value[which] != nullptr) {  // an attribute given twice: XML does not allow it
      ++counts_.broken;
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
  r.dtAdded = v.integer64(aDtAdded, now_);
  if (v.value[aDtAdded] == nullptr) ++counts_.datedNow;
  r.dtPlayed = v.integer64(aDtPlayed, 0);

  counts_.maxId = std::max(counts_.maxId, fileId);
  if (texts[static_cast<int>(TagFieldTypes::fnam)].empty()) {
    ++counts_.withoutFile;
    return;
  }
  ++counts_.tracks;
  r.id = fileId;
  Parsed& parsed = batch_.tracks.emplace_back();
  parsed.numbers = r;
  for (int i = 0; i < QVStoredTrack::kTextCount; ++i) {
    parsed.textStart[i] = static_cast<uint32_t>(batch_.texts.size());
    parsed.textLength[i] = static_cast<uint32_t>(texts[i].size());
    parsed.textHash[i] = QVTextPool::hashOf(texts[i]);
    batch_.texts += texts[i];
  }
}
