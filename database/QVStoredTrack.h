// QVStoredTrack: a track record as the database keeps it. The same fields as TQVDatabaseTrack,
// but every text is a handle into the store's QVTextPool, so a text many tracks share is held
// once, and no search text is kept per track (the search index has its own). A plain value
// that copies with memcpy, which is what lets a save copy the whole library in one step and
// write it out with no lock held.
//
// The store converts between the two forms (QVTrackStore::toTrack, QVTrackStore::store); to
// add a field, give it a member here and a line in each conversion and in the file's reader
// and writer.
#pragma once

#include <cstdint>

#include "database/QVTextPool.h"
#include "database/TQVDatabaseTrack.h"

struct QVStoredTrack {
  // The twelve tags in TagFieldTypes order, then these two.
  static constexpr int kImgUrl = kTagFieldCount;
  static constexpr int kLinkedFile = kTagFieldCount + 1;
  static constexpr int kTextCount = kTagFieldCount + 2;

  enum Flag : uint16_t {
    kHighlightColorSet = 1 << 0,
    kPlayedInThisSession = 1 << 1,
    kIsNew = 1 << 2,
    kExplicit = 1 << 3,
    kPgainValid = 1 << 4,
    kCueInUser = 1 << 5,
    kCueOutUser = 1 << 6,
    kUnreadable = 1 << 7,
  };

  int32_t id = -1;
  QVTextPool::Handle texts[kTextCount] = {};
  int32_t hid = -1;
  float highlightColor[4] = {0, 0, 0, 0};
  int32_t mediatype = -1;
  int32_t gnr[3] = {-1, -1, -1};
  int32_t size = 0;
  int32_t duration_ms = -1;
  int32_t ostatus = 0;
  float rating = 0;
  int32_t playCount = 0;
  int64_t dtAdded = 0;
  int64_t dtPlayed = 0;
  int32_t bitRate = 0;
  int32_t sr = 0;
  int32_t ch = 0;
  int32_t bitDepth = 0;
  int32_t pitch_key = 0;
  float bpm = 0;
  float suggested_bpm = -1;
  float pgain = 0;
  float eq[3] = {0, 0, 0};
  int32_t current_cue = 0;
  int32_t cue_in = 0;
  int32_t cue_out = -1;
  int32_t cues[TQVDatabaseTrack::kCueCount] = {};
  TQVTrackLoop loops[TQVDatabaseTrack::kLoopCount];
  uint16_t flags = 0;

  QVTextPool::Handle tag(TagFieldTypes field) const { return texts[static_cast<int>(field)]; }
  bool has(Flag flag) const { return (flags & flag) != 0; }
  // Only tracks that are local files or kept for offline use can be played from a search.
  bool searchable() const { return ostatus == 0 || ostatus == 2; }
  void set(Flag flag, bool on) { flags = on ? (flags | flag) : (flags & ~flag); }
};
