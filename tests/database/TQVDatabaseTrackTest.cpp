/*
 * Checks how a track record's numbers become text and what copying and resetting do to its fields.
 * The text tests compare literal inputs with literal strings. The record tests start from
 * fullRecord(), so a value that is dropped or left behind shows up against the defaults.
 */
#include "database/TQVDatabaseTrack.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "database/QVDatabase.h"
#include "tests/database/TrackRecordExpectations.h"

namespace {

TEST(TQVDatabaseTrackTest, LengthTextIsWholeMinutesAndSeconds) {
  // Milliseconds are cut off, not rounded: 61234 is 61 whole seconds, hence 01:01. Minutes do not
  // roll over into hours, so 6000000 / 60000 gives 100.
  struct Case {
    int ms;
    char const* text;
  } const cases[] = {{0, "00:00"}, {999, "00:00"}, {61234, "01:01"}, {3599999, "59:59"}, {3600000, "60:00"},
                     {6000000, "100:00"}};
  for (auto const& c : cases) EXPECT_EQ(tracktext::lengthText(c.ms).toStdString(), c.text) << c.ms;
}

TEST(TQVDatabaseTrackTest, TempoTextHasOneDecimalPointWhateverTheLocale) {
  struct Case {
    float bpm;
    char const* text;
  } const cases[] = {{128.0f, "128.0"}, {99.54f, "99.5"}, {174.96f, "175.0"}};
  // Kept as a string because a later setlocale call may overwrite the text behind the returned
  // pointer. The locale belongs to the whole process, so it is put back for the tests that follow.
  std::string previous = std::setlocale(LC_NUMERIC, nullptr);
  for (char const* locale : {"C", "de_DE.UTF-8"}) {
    if (!std::setlocale(LC_NUMERIC, locale)) continue;  // the decimal-comma locale may be missing
    for (auto const& c : cases) EXPECT_EQ(tracktext::bpmText(c.bpm).toStdString(), c.text) << locale;
  }
  std::setlocale(LC_NUMERIC, previous.c_str());
}

TEST(TQVDatabaseTrackTest, KeyTextOnlyForRealKeys) {
  // A refused key must leave the caller's text as it was.
  QVString text("kept");
  EXPECT_FALSE(tracktext::keyText(0, &text));
  EXPECT_FALSE(tracktext::keyText(25, &text));
  EXPECT_FALSE(tracktext::keyText(-1, &text));
  EXPECT_EQ(text.toStdString(), "kept");
  EXPECT_TRUE(tracktext::keyText(1, &text));
  EXPECT_FALSE(text.isEmpty());
}

// A record with every field away from its empty value, to show what copies and resets keep.
TQVDatabaseTrack fullRecord() {
  TQVDatabaseTrack r;
  r.id = 7;
  for (int i = 0; i < kTagFieldCount; ++i) r.tags[i] = QVString::fromUtf8("tag" + std::to_string(i));
  r.hid = 3;
  for (int i = 0; i < 4; ++i) r.highlightColor[i] = 0.25f * static_cast<float>(i + 1);
  r.highlightColorSet = true;
  r.mediatype = 1;
  r.gnr1 = 4;
  r.gnr2 = 5;
  r.gnr3 = 6;
  r.size = 1234;
  r.playedInThisSession = r.isnew = r.explicit_ = true;
  r.duration_ms = 61234;
  r.ostatus = 2;
  r.rating = 4.5f;
  r.playCount = 9;
  r.dtAdded = 1'700'000'000;
  r.dtPlayed = 5'000'000'000;  // beyond 32 bits on purpose
  r.bitRate = 320000;
  r.sr = 48000;
  r.ch = 2;
  r.bitDepth = 24;
  r.pitch_key = 12;
  r.bpm = 128;
  r.suggested_bpm = 64;
  r.pgain = -3.5f;
  r.pgainValid = true;
  r.eql = 0.1f;
  r.eqm = 0.2f;
  r.eqh = 0.3f;
  r.current_cue = 4;
  // Each slot gets its own value (100, 200, ...), so swapped slots are noticed as well as lost
  // ones.
  for (int i = 0; i < TQVDatabaseTrack::kCueCount; ++i) r.cues[i] = 100 * (i + 1);
  r.cue_in = 11;
  r.cue_out = 22;
  r.cue_in_user = r.cue_out_user = true;
  for (int i = 0; i < TQVDatabaseTrack::kLoopCount; ++i) r.loops[i] = {10 * i, 10 * i + 5};
  r.imgurl = "http://art";
  r.linkedfile = "/v.mp4";
  return r;
}

TEST(TQVDatabaseTrackTest, CopyCarriesEveryField) {
  TQVDatabaseTrack original = fullRecord();
  TQVDatabaseTrack copy;
  // Assigns to an existing record on purpose: initialising it from the original would run the copy
  // constructor instead.
  copy = original;
  expectSameTrackRecord(copy, original);
}

TEST(TQVDatabaseTrackTest, FreshRecordHoldsTheEmptyState) {
  TQVDatabaseTrack reset = fullRecord();
  QVDatabase::resetTrack(&reset, true);
  // Texts and colour values are left out of this comparison, but highlightColorSet is still
  // compared.
  expectSameTrackRecord(reset, TQVDatabaseTrack(), TrackRecordPart::kNumbers);
}

TEST(TQVDatabaseTrackTest, ResetKeepsColourAndTextsOnRequest) {
  for (bool clearTexts : {false, true}) {
    SCOPED_TRACE(clearTexts);
    TQVDatabaseTrack r = fullRecord();
    QVDatabase::resetTrack(&r, clearTexts);
    EXPECT_EQ(r.id, -1);
    EXPECT_EQ(r.cue_out, -1);
    // fullRecord() gave this loop 40 to 45.
    EXPECT_EQ(r.loops[4].in, -1);
    EXPECT_EQ(r.suggested_bpm, -1);
    EXPECT_FALSE(r.highlightColorSet);
    // Still the 0.25 * 4 from fullRecord(), although the flag above is cleared.
    EXPECT_EQ(r.highlightColor[3], 1.0f);
    EXPECT_EQ(r.tag(TagFieldTypes::arti).isEmpty(), clearTexts);
    EXPECT_EQ(r.tag(TagFieldTypes::fnam).isEmpty(), clearTexts);
    EXPECT_EQ(r.imgurl.isEmpty(), clearTexts);
    EXPECT_EQ(r.linkedfile.isEmpty(), clearTexts);
  }
}

}  // namespace
