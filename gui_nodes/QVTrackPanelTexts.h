// The texts of the track-information panel for one track record, and the panel's reset
// texts. Plain formatting, any thread; dates in the local time and the process's LC_TIME.
#pragma once

#include <string>

struct TQVDatabaseTrack;

struct QVTrackPanelTexts {
  std::string artist, title, time, bpm, key, genre, year, album, track, comment, filename, added, lastPlayed,
      rating, imagePath;
};

QVTrackPanelTexts makeTrackPanelTexts(TQVDatabaseTrack const& record);
// "Artist", "Title", "00:00" and "-" for every other text; no image.
QVTrackPanelTexts emptyTrackPanelTexts();
// r filled stars (U+2605) then 5 - r empty ones (U+2606), r = lrintf(rating) kept to 0..5.
std::string ratingStars(float rating);
