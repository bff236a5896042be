// The texts and colour choices of one track list row, as pure functions of the track's
// texts, so that what a row reads can be checked without drawing it. Any thread.
#pragma once

#include <cstdint>

#include "common/QVString.h"

namespace trackrow {

// Key, length and tempo: "8A - 05:12 - 128.0 BPM"; separators only between present parts,
// and a tempo standing alone goes without " BPM".
QVString keyLengthTempo(QVString const& key, QVString const& length, QVString const& tempo);
// Album, year and genre: "Album (1999) | Genre", " (1999)" for an empty album.
QVString albumYearGenre(QVString const& album, QVString const& year, QVString const& genre);
// "loaded on " and the local date and time in the process's time format.
QVString loadedOn(int64_t secondsSince1970);
QVString singer(QVString const& name);
// The offline status mark: 1 "▽", 2 "✓", 3 "△", 4 "☁", any other "?".
QVString statusMark(int status);
// The mark of a track nothing can be decoded from.
QVString unreadableMark();
// The index into a view's eleven highlight colours of a track's highlight (-1 none).
int highlightColorIndex(int highlight);

}  // namespace trackrow
