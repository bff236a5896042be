/*
 * Builds the short texts of a track row from separate parts, with joined() placing separators so
 * that an empty part leaves no stray one behind.
 */
#include "gui_nodes/QVTrackRowTexts.h"

#include <algorithm>
#include <ctime>

namespace trackrow {

namespace {
// a, then b after the separator when both are there, or b alone when a is empty.
QVString joined(QVString a, QVString const& separator, QVString const& b) {
  if (b.isEmpty()) return a;
  if (a.isEmpty()) return b;
  return a + separator + b;
}
}  // namespace

QVString keyLengthTempo(QVString const& key, QVString const& length, QVString const& tempo) {
  // The length is joined first and the tempo added after it: "8A", no length and "128.0" give "8A
  // - 128.0 BPM".
  QVString text = joined(key, " - ", length);
  if (tempo.isEmpty()) return text;
  return text.isEmpty() ? tempo : text + " - " + tempo + " BPM";
}

QVString albumYearGenre(QVString const& album, QVString const& year, QVString const& genre) {
  QVString text = album;
  // The year is attached before the genre is joined, so a year alone still counts as text and
  // "1999" with "House" gives " (1999) | House".
  if (!year.isEmpty()) text += QVString(" (") + year + ")";
  return joined(text, " | ", genre);
}

QVString loadedOn(int64_t secondsSince1970) {
  time_t const t = static_cast<time_t>(secondsSince1970);
  struct tm local {};
  localtime_r(&t, &local);
  char buffer[128] = {0};
  strftime(buffer, sizeof buffer, "%c", &local);
  return QVString("loaded on ") + QVString::fromUtf8(buffer);
}

QVString singer(QVString const& name) { return QVString("Singer: ") + name; }

QVString statusMark(int status) {
  switch (status) {
    case 1: return QVString::fromUtf8("\xE2\x96\xBD");
    case 2: return QVString::fromUtf8("\xE2\x9C\x93");
    case 3: return QVString::fromUtf8("\xE2\x96\xB3");
    case 4: return QVString::fromUtf8("\xE2\x98\x81");
    default: return "?";
  }
}

QVString unreadableMark() { return QVString::fromUtf8("\xE2\x9A\xA0"); }

// Shifts by one so that -1 takes entry 0 and 0 takes entry 1; values above 9 share entry 10.
int highlightColorIndex(int highlight) { return std::clamp(highlight + 1, 0, 10); }

}  // namespace trackrow
