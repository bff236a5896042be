/*
 * Turns one track record into the strings of an information panel. Tags are copied as they are,
 * dates go through localDate() and the rating through ratingStars(). A missing date or play count
 * becomes "-", as in the reset texts.
 */
#include "gui_nodes/QVTrackPanelTexts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "database/TQVDatabaseTrack.h"

namespace {

constexpr char kFilledStar[] = "\xE2\x98\x85";  // U+2605
constexpr char kEmptyStar[] = "\xE2\x98\x86";   // U+2606
constexpr int kStars = 5;

std::string tag(TQVDatabaseTrack const& record, TagFieldTypes field) {
  return record.tags[static_cast<int>(field)].toStdString();
}

std::string localDate(int64_t seconds) {
  std::time_t const t = static_cast<std::time_t>(seconds);
  std::tm local{};
  // The caller's own struct is filled instead of a shared static one, so threads do not overwrite
  // each other's date.
  localtime_r(&t, &local);
  char text[256];
  std::strftime(text, sizeof text, "%c", &local);
  return text;
}

}  // namespace

std::string ratingStars(float rating) {
  // lrintf follows the rounding mode, by default half to even: 2.5 gives 2 stars and 3.5 gives 4.
  // A rating of 7 is cut to 5.
  int const filled = std::clamp(static_cast<int>(std::lrintf(rating)), 0, kStars);
  std::string stars;
  for (int i = 0; i < kStars; ++i) stars += i < filled ? kFilledStar : kEmptyStar;
  return stars;
}

QVTrackPanelTexts makeTrackPanelTexts(TQVDatabaseTrack const& record) {
  QVTrackPanelTexts t;
  t.artist = tag(record, TagFieldTypes::arti);
  t.title = tag(record, TagFieldTypes::titl);
  t.time = tag(record, TagFieldTypes::time);
  t.bpm = tag(record, TagFieldTypes::bpmt);
  t.key = tag(record, TagFieldTypes::pkey);
  t.genre = tag(record, TagFieldTypes::genr);
  t.year = tag(record, TagFieldTypes::year);
  t.album = tag(record, TagFieldTypes::albm);
  t.track = tag(record, TagFieldTypes::trck);
  t.comment = tag(record, TagFieldTypes::comm);
  t.filename = tag(record, TagFieldTypes::fnam);
  t.added = record.dtAdded > 0 ? localDate(record.dtAdded) : "-";
  // Both values are needed, since a count without a date could not complete the sentence.
  if (record.playCount > 0 && record.dtPlayed > 0) {
    // Has room for the longest date, 255 characters, plus the count and the fixed words.
    char text[320];
    std::snprintf(text, sizeof text, "%d time(s), last on %s", record.playCount, localDate(record.dtPlayed).c_str());
    t.lastPlayed = text;
  } else {
    t.lastPlayed = "-";
  }
  t.rating = ratingStars(record.rating);
  t.imagePath = t.filename;
  return t;
}

QVTrackPanelTexts emptyTrackPanelTexts() {
  QVTrackPanelTexts t;
  t.artist = "Artist";
  t.title = "Title";
  t.time = "00:00";
  for (std::string* text : {&t.bpm, &t.key, &t.genre, &t.year, &t.album, &t.track, &t.comment, &t.filename, &t.added,
                            &t.lastPlayed, &t.rating}) {
    *text = "-";
  }
  return t;
}
