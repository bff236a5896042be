// One comparison of two track records, field by field, for every test that checks a record
// came through something whole (a copy, the track store, the database file, a reset): a field
// added to the record is added here once and every such test checks it.
#pragma once

#include <gtest/gtest.h>

#include "database/TQVDatabaseTrack.h"

enum class TrackRecordPart {
  kWhole,
  // What the database file keeps: not the session's own flag; a loop without an in point is
  // not kept; colours go through bytes.
  kAsStoredInAFile,
  // Numbers and flags only: no texts and no highlight colour (a reset may keep them).
  kNumbers,
};

inline void expectSameTrackRecord(TQVDatabaseTrack const& actual, TQVDatabaseTrack const& expected,
                                  TrackRecordPart part = TrackRecordPart::kWhole) {
  TQVDatabaseTrack const& a = actual;
  TQVDatabaseTrack const& b = expected;
  bool const inFile = part == TrackRecordPart::kAsStoredInAFile;
  if (part != TrackRecordPart::kNumbers) {
    for (int i = 0; i < kTagFieldCount; ++i) EXPECT_EQ(a.tags[i].toStdString(), b.tags[i].toStdString()) << "tag " << i;
    EXPECT_EQ(a.imgurl.toStdString(), b.imgurl.toStdString());
    EXPECT_EQ(a.linkedfile.toStdString(), b.linkedfile.toStdString());
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(a.highlightColor[i], b.highlightColor[i], inFile ? 1.0 / 255 : 0.0) << "highlight colour " << i;
    }
  }
  EXPECT_EQ(a.id, b.id);
  EXPECT_EQ(a.hid, b.hid);
  EXPECT_EQ(a.highlightColorSet, b.highlightColorSet);
  EXPECT_EQ(a.mediatype, b.mediatype);
  EXPECT_EQ(a.gnr1, b.gnr1);
  EXPECT_EQ(a.gnr2, b.gnr2);
  EXPECT_EQ(a.gnr3, b.gnr3);
  EXPECT_EQ(a.size, b.size);
  if (!inFile) {
    EXPECT_EQ(a.playedInThisSession, b.playedInThisSession);
  }
  EXPECT_EQ(a.isnew, b.isnew);
  EXPECT_EQ(a.explicit_, b.explicit_);
  EXPECT_EQ(a.duration_ms, b.duration_ms);
  EXPECT_EQ(a.ostatus, b.ostatus);
  EXPECT_EQ(a.unreadable, b.unreadable);
  EXPECT_EQ(a.rating, b.rating);
  EXPECT_EQ(a.playCount, b.playCount);
  EXPECT_EQ(a.dtAdded, b.dtAdded);
  EXPECT_EQ(a.dtPlayed, b.dtPlayed);
  EXPECT_EQ(a.bitRate, b.bitRate);
  EXPECT_EQ(a.sr, b.sr);
  EXPECT_EQ(a.ch, b.ch);
  EXPECT_EQ(a.bitDepth, b.bitDepth);
  EXPECT_EQ(a.pitch_key, b.pitch_key);
  EXPECT_EQ(a.bpm, b.bpm);
  EXPECT_EQ(a.suggested_bpm, b.suggested_bpm);
  EXPECT_EQ(a.pgain, b.pgain);
  EXPECT_EQ(a.pgainValid, b.pgainValid);
  EXPECT_EQ(a.eql, b.eql);
  EXPECT_EQ(a.eqm, b.eqm);
  EXPECT_EQ(a.eqh, b.eqh);
  EXPECT_EQ(a.current_cue, b.current_cue);
  for (int i = 0; i < TQVDatabaseTrack::kCueCount; ++i) EXPECT_EQ(a.cues[i], b.cues[i]) << "cue " << i;
  EXPECT_EQ(a.cue_in, b.cue_in);
  EXPECT_EQ(a.cue_out, b.cue_out);
  EXPECT_EQ(a.cue_in_user, b.cue_in_user);
  EXPECT_EQ(a.cue_out_user, b.cue_out_user);
  for (int i = 0; i < TQVDatabaseTrack::kLoopCount; ++i) {
    if (inFile && a.loops[i].in <= 0 && b.loops[i].in <= 0) continue;
    EXPECT_EQ(a.loops[i].in, b.loops[i].in) << "loop " << i;
    EXPECT_EQ(a.loops[i].out, b.loops[i].out) << "loop " << i;
  }
}
