// TQVDatabaseTrack: the one description of a track the whole system shares. The track
// database stores one per track; everybody else works on copies, handed back through the
// database's update operations. A plain value: copied whole, it owns nothing but its texts,
// so a copy taken under the database's shared lock stays valid after the lock is released.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/QVString.h"
#include "database/TagFieldTypes.h"

struct TQVTrackLoop {
  int in = -1;   // frames; -1 = unset
  int out = -1;
};

struct TQVDatabaseTrack {
  static constexpr int kCueCount = 10;
  static constexpr int kLoopCount = 5;

  // The numbers start at the empty state of QVDatabase::resetTrack, so that a record read
  // before anything filled it holds defined "nothing known" values rather than garbage.
  int id = -1;
  QVString tags[kTagFieldCount];
  int hid = -1;
  float highlightColor[4] = {0, 0, 0, 0};
  bool highlightColorSet = false;
  int mediatype = -1;  // 0 audio, 1 video, 2 karaoke
  int gnr1 = -1;
  int gnr2 = -1;
  int gnr3 = -1;
  int size = 0;  // bytes
  bool playedInThisSession = false;
  bool isnew = false;
  bool explicit_ = false;  // `explicit` is a C++ keyword
  int duration_ms = -1;
  int ostatus = 0;
  bool unreadable = false;  // nothing could be decoded from the file
  float rating = 0;
  int playCount = 0;
  int64_t dtAdded = 0;   // seconds since 1970
  int64_t dtPlayed = 0;  // 0 = never
  int bitRate = 0;       // bits per second
  int sr = 0;
  int ch = 0;
  int bitDepth = 0;
  int pitch_key = 0;
  float bpm = 0;
  float suggested_bpm = -1;
  float pgain = 0;  // dB
  bool pgainValid = false;
  float eql = 0;
  float eqm = 0;
  float eqh = 0;
  int current_cue = 0;
  int cues[kCueCount] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // frames at 44 100 Hz; 0 = unset
  int cue_in = 0;
  int cue_out = -1;
  bool cue_in_user = false;
  bool cue_out_user = false;
  TQVTrackLoop loops[kLoopCount];
  QVString imgurl;
  QVString linkedfile;

  QVString& tag(TagFieldTypes field) { return tags[static_cast<int>(field)]; }
  QVString const& tag(TagFieldTypes field) const { return tags[static_cast<int>(field)]; }
};

// The texts derived from numbers, formed the same way by every writer and independent of the
// process locale.
namespace tracktext {
// "%.1f": 128 -> "128.0".
QVString bpmText(float bpm);
// "%02d:%02d" of whole minutes and the seconds within them: 61 234 -> "01:01",
// 3 600 000 -> "60:00".
QVString lengthText(int lengthMs);
// The key name of index 1 .. 24; false and `out` untouched for any other index.
bool keyText(int pitchKey, QVString* out);
// Stored texts are cut to this many UTF-16 units (what the database file keeps), never between
// the two halves of a pair. True when the text was cut.
constexpr int kMaxStoredTextUnits = 4094;
bool cutStoredText(QVString& text);
// The same cut of a text given as valid UTF-8: the longest start of it that cutStoredText
// would keep.
std::string_view cutStoredTextUtf8(std::string_view text);
}  // namespace tracktext
