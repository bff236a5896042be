/*
 * Checks the helpers that build what a track row shows: joined texts, the load date, the highlight
 * colour index and the status marks. The first three are compared as returned values, while the
 * marks are painted on a small canvas and judged by their pixels, since a string alone cannot show
 * whether the font has the glyph.
 */
#include "gui_nodes/QVTrackRowTexts.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <set>
#include <vector>

#include "gui/QVDrawContext.h"

namespace {

// Separators appear only between parts that are present. The BPM suffix also depends on this: a
// tempo alone stays "128.0", but after a length it reads "05:12 - 99.5 BPM".
TEST(QVTrackRowTextsTest, ComposedTexts) {
  struct Case {
    char const *a, *b, *c, *keyLengthTempo;
  } const cases[] = {
      // key, length, tempo
      {"8A", "05:12", "128.0", "8A - 05:12 - 128.0 BPM"},
      {"", "", "128.0", "128.0"},
      {"", "", "", ""},
      {"8A", "", "", "8A"},
      {"", "05:12", "", "05:12"},
      {"", "05:12", "99.5", "05:12 - 99.5 BPM"},
      {"8A", "", "128.0", "8A - 128.0 BPM"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << "/" << c.b << "/" << c.c);
    EXPECT_EQ(trackrow::keyLengthTempo(c.a, c.b, c.c).toStdString(), c.keyLengthTempo);
  }
  // The year brings its own leading space, which stays even without an album, hence " (1999)". The
  // bar is added only when something stands before the genre.
  struct Album {
    char const *album, *year, *genre, *text;
  } const albums[] = {
      {"", "1999", "", " (1999)"},
      {"", "1999", "House", " (1999) | House"},
      {"Blue", "", "House", "Blue | House"},
      {"", "", "House", "House"},
      {"Blue", "1999", "", "Blue (1999)"},
      {"", "", "", ""},
  };
  for (auto const& a : albums) {
    SCOPED_TRACE(a.text);
    EXPECT_EQ(trackrow::albumYearGenre(a.album, a.year, a.genre).toStdString(), a.text);
  }
  EXPECT_EQ(trackrow::singer("Mia").toStdString(), "Singer: Mia");
}

TEST(QVTrackRowTextsTest, LoadedOnInTheTimeFormatOfTheLocale) {
  char const* oldTz = std::getenv("TZ");
  // Both old values are copied into strings because the later setenv and setlocale calls may
  // overwrite the storage they point to. The pointer itself is then only tested for null, to tell
  // an unset TZ from an empty one.
  std::string const savedTz = oldTz ? oldTz : "";
  std::string const savedLocale = std::setlocale(LC_TIME, nullptr);
  setenv("TZ", "UTC", 1);
  tzset();
  std::setlocale(LC_TIME, "C");
  EXPECT_EQ(trackrow::loadedOn(0).toStdString(), "loaded on Thu Jan  1 00:00:00 1970");
  EXPECT_EQ(trackrow::loadedOn(1700000000).toStdString(), "loaded on Tue Nov 14 22:13:20 2023");
  std::setlocale(LC_TIME, savedLocale.c_str());
  if (oldTz)
    setenv("TZ", savedTz.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

TEST(QVTrackRowTextsTest, HighlightColourIndexes) {
  // The index is the highlight plus one, held within 0 to 10: -1 gives 0, 9 gives 10, 15 stays at
  // 10 and -7 at 0.
  int const expected[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 0};
  int const highlights[] = {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 15, -7};
  for (int i = 0; i < 13; ++i) EXPECT_EQ(trackrow::highlightColorIndex(highlights[i]), expected[i]) << highlights[i];
}

// Each status mark is drawn with a real glyph of DejaVu Sans: four different shapes, not four
// copies of the missing-glyph box.
TEST(QVTrackRowTextsTest, StatusMarksDrawWithDejaVuSans) {
  std::set<std::vector<unsigned char>> shapes;
  for (int status : {1, 2, 3, 4, 0}) {
    SCOPED_TRACE(status);
    QVDrawContext canvas(40, 40, 1);
    canvas.clear();
    canvas.setFontColor(1, 1, 1, 1);
    canvas.drawText(0, 0, trackrow::statusMark(status), "DejaVu Sans", 24, styleNone, alignCenter, 40, 40);
    unsigned char const* px = canvas.getDataAlwaysInRGBA(true);
    std::vector<unsigned char> alpha;
    // The bounds start outside the 40-pixel canvas, so the first inked pixel sets all four.
    int ink = 0, minX = 40, maxX = -1, minY = 40, maxY = -1;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) {
        unsigned char const a = px[(y * 40 + x) * 4 + 3];
        alpha.push_back(a);
        // Faint edge pixels count neither as ink nor towards the box, but they are already stored
        // for the shape comparison.
        if (a < 128) continue;
        ++ink;
        minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
      }
    EXPECT_GT(ink, 10);
    // A glyph of a 24-pixel font, roughly centred.
    EXPECT_GT(maxX - minX, 5);
    EXPECT_GT(maxY - minY, 5);
    EXPECT_NEAR((minX + maxX) / 2.0, 20, 6);
    EXPECT_NEAR((minY + maxY) / 2.0, 20, 8);
    shapes.insert(alpha);
  }
  // Status 0 has its own mark too, so five different pictures are expected; two marks falling back
  // to the same box would merge in the set.
  EXPECT_EQ(shapes.size(), 5u);
}

}  // namespace
