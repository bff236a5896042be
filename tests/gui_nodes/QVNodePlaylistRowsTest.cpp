/*
 * Checks how playlist rows are painted, by calling the colour choice directly and by reading
 * pixels back from the rows' canvases. The column test renders a view with a list and inspects the
 * canvases its table produced, while the last test builds a row itself and hands it to drawRow.
 * Pixel checks on the rendered rows use thresholds, not exact values.
 */
#include <gtest/gtest.h>

#include "gui/QVDrawContext.h"
#include "gui_nodes/QVNodePlaylist.h"
#include "tests/gui_nodes/PlaylistFixture.h"

namespace {

using QVNodePlaylistRowsTest = PlaylistFixture;

// Compares all four channels, alpha included, with a tolerance of 0.001 for rounding in the float
// colours.
bool same(QVColorFloat const& a, QVColorFloat const& b) {
  return std::abs(a.r - b.r) < 1e-3 && std::abs(a.g - b.g) < 1e-3 && std::abs(a.b - b.b) < 1e-3 &&
         std::abs(a.a - b.a) < 1e-3;
}

// An hid from 0 to 3 selects its own text colour, and the other values tried, -1, 4 and 9, fall
// back to the font colour. A track played in this session takes colorLoaded for both text and
// sort, whatever its hid: 1 gives red only while unplayed.
TEST_F(QVNodePlaylistRowsTest, ColourTable) {
  QVNodePlaylist* v = makeView();
  QVColorFloat const font = v->colorFont;
  QVColorFloat const orange = decodeColorStr2("#ffaa00"), red = decodeColorStr2("#ff3600"),
                     blue = decodeColorStr2("#00aeff"), green = decodeColorStr2("#9bdc00");
  struct Case {
    int hid;
    bool played;
    QVColorFloat text, sort;
  } const cases[] = {
      {-1, false, font, v->colorSort},  {0, false, orange, v->colorSort}, {1, false, red, v->colorSort},
      {2, false, blue, v->colorSort},   {3, false, green, v->colorSort},  {4, false, font, v->colorSort},
      {9, false, font, v->colorSort},   {1, true, v->colorLoaded, v->colorLoaded},
      {-1, true, v->colorLoaded, v->colorLoaded},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(testing::Message() << c.hid << (c.played ? " played" : ""));
    TQVDatabaseTrack t;
    t.hid = c.hid;
    t.playedInThisSession = c.played;
    QVColorFloat text, sort;
    v->chooseColors(t, text, sort);
    EXPECT_TRUE(same(text, c.text));
    EXPECT_TRUE(same(sort, c.sort));
  }
}

// Alpha-weighted red and green of a canvas pixel.
std::pair<int, int> redGreen(QVDrawContext& c, int x, int y) {
  // Pixels are stored row by row, four bytes each, so in a canvas 800 wide the pixel at x 60, y 9
  // starts at byte 29040. The point must lie inside the canvas, as nothing here checks it.
  unsigned char const* px = c.getDataAlwaysInRGBA(true) + (y * c.getWidth() + x) * 4;
  return {px[0], px[1]};
}

// Row 2 is selected by the cursor and row 4 by its mark. Both must show the frame and lack the
// separator that the unselected rows have at x = 60.
TEST_F(QVNodePlaylistRowsTest, ColumnRowsSeparatorsAndCursorFrame) {
  QVNodePlaylist* v = makeView(0, 800, 420, 1);
  QVList* list = makeList(6);
  v->changeList(list);
  v->colorLoaded = {0, 1, 0, 1};        // the separators' pen
  v->colorCursorActive = {0, 0, 1, 1};  // with focus
  list->setMainCursor(2, false, true);
  list->insert(4, 1);
  v->render(0.016);
  auto const& rows = v->tableView()->usedRows();
  ASSERT_GE(rows.size(), 6u);
  // Halfway down the row, a sample at x = 0 meets the frame's left side and stays clear of its top
  // and bottom edges.
  int const mid = rows[0]->height / 2;
  // The first border lies at x = 60 (the numb column's width).
  for (int i : {0, 1, 3, 5}) EXPECT_GT(redGreen(*rows[i]->canvas, 60, mid).second, 100) << "row " << i;
  for (int i : {2, 4}) {
    EXPECT_LT(redGreen(*rows[i]->canvas, 60, mid).second, 60) << "selected row " << i;
    EXPECT_GT(redGreen(*rows[i]->canvas, 0, mid).first, 60) << "frame of row " << i;  // cursorcolor #ff0000
  }
  EXPECT_LT(redGreen(*rows[1]->canvas, 0, mid).first, 40);
  // With the keyboard focus the frame takes the active colour.
  event(v, kNodeFocusGained, 0, 0);
  // The frame is part of each row's canvas, so the rows are refreshed and rendered again before
  // the new colour is read.
  v->tableView()->refreshWholeDisplay();
  v->render(0.016);
  QVDrawContext& focused = *v->tableView()->usedRows()[2]->canvas;
  // No x is added, so this is the leftmost pixel at mid height, where blue must have replaced red.
  unsigned char const* px = focused.getDataAlwaysInRGBA(true) + mid * focused.getWidth() * 4;
  EXPECT_GT(px[2], 200);
  EXPECT_LT(px[0], 40);
}

TEST_F(QVNodePlaylistRowsTest, RowsWithoutAListShowTheTestPatternInRichFormat) {
  QVNodePlaylist* v = makeView();
  // Rows are asked for only with a list; paint one by hand the way the table would.
  QVTableViewRow row;
  // The index decides the test pattern's colour by parity, and 1 stands for the odd rows.
  row.index = 1;
  row.width = 100;
  row.height = 42;
  // drawRow paints into the row's own canvas, so it is created first, with the same size as the
  // row.
  row.canvas = std::make_unique<QVDrawContext>(100, 42, 1);
  v->drawRow(&row, v->tableView());
  // Samples x 98, y 40, close to the bottom right corner of the 100 by 42 canvas.
  unsigned char const* px = row.canvas->getDataAlwaysInRGBA(true) + (40 * 100 + 98) * 4;
  EXPECT_EQ(px[0], 255);  // odd rows red
  EXPECT_EQ(px[2], 0);
}

}  // namespace
