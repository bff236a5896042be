/*
 * Checks the strings shown for a track: the star rating, the texts made from a database record,
 * and the placeholders used when there is none. One record serves every date case, so its tags
 * stay set while dates and play count change.
 */
#include "gui_nodes/QVTrackPanelTexts.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <tuple>

#include "database/TQVDatabaseTrack.h"

TEST(QVTrackPanelTextsTest, StarsDatesAndPlaysOrDashes) {
  // The expected dates are spelled out in full, so zone and locale are pinned first; another zone
  // would shift the hour or even the day.
  setenv("TZ", "UTC", 1);
  tzset();
  std::setlocale(LC_TIME, "C");
  EXPECT_EQ(ratingStars(3), "\xE2\x98\x85\xE2\x98\x85\xE2\x98\x85\xE2\x98\x86\xE2\x98\x86");
  EXPECT_EQ(ratingStars(0), "\xE2\x98\x86\xE2\x98\x86\xE2\x98\x86\xE2\x98\x86\xE2\x98\x86");
  // A fraction rounds to the nearest star: 4.6 gives five filled ones, not four.
  EXPECT_EQ(ratingStars(4.6f), "\xE2\x98\x85\xE2\x98\x85\xE2\x98\x85\xE2\x98\x85\xE2\x98\x85");

  TQVDatabaseTrack record;
  record.tags[static_cast<int>(TagFieldTypes::arti)] = "Artist A";
  record.tags[static_cast<int>(TagFieldTypes::fnam)] = "/music/a.mp3";
  record.dtAdded = 86400;  // 1970-01-02
  record.playCount = 3;
  record.dtPlayed = 2 * 86400;
  QVTrackPanelTexts t = makeTrackPanelTexts(record);
  EXPECT_EQ(t.artist, "Artist A");
  EXPECT_EQ(t.filename, "/music/a.mp3");
  EXPECT_EQ(t.imagePath, "/music/a.mp3");
  EXPECT_EQ(t.added, "Fri Jan  2 00:00:00 1970");
  EXPECT_EQ(t.lastPlayed, "3 time(s), last on Sat Jan  3 00:00:00 1970");
  // A zero or negative added date becomes a dash. The last-played text needs both a play count and
  // a date: 0 plays with a date, or 2 plays without one, also give a dash.
  for (auto const& [added, plays, played, addedText, playedText] :
       {std::tuple{0L, 3, 86400L, "-", "3 time(s), last on Fri Jan  2 00:00:00 1970"},
        std::tuple{-5L, 0, 86400L, "-", "-"}, std::tuple{86400L, 2, 0L, "Fri Jan  2 00:00:00 1970", "-"}}) {
    record.dtAdded = added;
    record.playCount = plays;
    record.dtPlayed = played;
    t = makeTrackPanelTexts(record);
    EXPECT_EQ(t.added, addedText);
    EXPECT_EQ(t.lastPlayed, playedText);
  }
  QVTrackPanelTexts const empty = emptyTrackPanelTexts();
  EXPECT_EQ(empty.artist, "Artist");
  EXPECT_EQ(empty.title, "Title");
  EXPECT_EQ(empty.time, "00:00");
  EXPECT_EQ(empty.rating, "-");
  EXPECT_EQ(empty.lastPlayed, "-");
  EXPECT_TRUE(empty.imagePath.empty());
}
