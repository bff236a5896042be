/*
 * Checks a grid of cells that reports presses, keeps on and off states, and draws sprites for the
 * on, hovered and clicked cells. The fixture lays out a 4 x 4 grid with a recording skin and binds
 * its cell and left-release slots to a recorder. Tests send pointer events or call the grid
 * directly, then compare the slot calls, the clicked cell or the sprites of one frame. The
 * recorded calls are shared static state, so a test that needs a fresh count clears them first.
 * The last test does all this while a second thread renders.
 */
#include "gui_nodes/QVNodeGrid.h"

#include <gtest/gtest.h>

#include "gui_nodes/QVNodeManager.h"
#include "tests/gui_nodes/ControlHarness.h"

namespace {

// Reported as the middle value of a slot call, between row and column, so a swapped argument order
// would show.
constexpr int kCallbackId = 7;

// A 4 x 4 grid of 200 x 100 at (10, 20): cells of 50 x 25. The sel sprite sheet is at
// (0, 300), the background at (0, 200).
class QVNodeGridTest : public testing::Test {
 protected:
  QVNodeGridTest() {
    applySkin(grid, {{"posx", "10"}, {"posy", "20"}, {"width", "200"}, {"height", "100"}, {"upx", "0"},
                     {"upy", "200"}, {"selx", "0"}, {"sely", "300"}, {"totalrows", "4"}, {"totalcolumns", "4"}});
    slots.bindActions<QVGridSlots::kCell, QVGridSlots::kLeftUp>(grid);
  }

  // Applies the same layout plus a cell-over sprite. Its 46 x 21 size and the spacing of 4 add up
  // to the 50 x 25 of a cell, so the sprites keep step with the cells, inset by 2 pixels.
  void withCellOver() {
    applySkin(grid, {{"posx", "10"}, {"posy", "20"}, {"width", "200"}, {"height", "100"}, {"upx", "0"},
                     {"upy", "200"}, {"selx", "0"}, {"sely", "300"}, {"totalrows", "4"}, {"totalcolumns", "4"},
                     {"celloverx", "300"}, {"cellovery", "0"}, {"celloverw", "46"}, {"celloverh", "21"},
                     {"celloveroffsetx", "2"}, {"celloveroffsety", "2"}, {"celloverspacex", "4"},
                     {"celloverspacey", "4"}});
  }

  // Sprites drawn by one frame, without the background.
  std::vector<DrawCall> frame() {
    // Throws away sprites left from earlier drawing, so the result holds one frame only.
    skin.takeSprites();
    grid.render(0.016);
    std::vector<DrawCall> sprites = skin.takeSprites();
    EXPECT_FALSE(sprites.empty());
    if (!sprites.empty()) sprites.erase(sprites.begin());  // the background comes first
    return sprites;
  }

  // Members are built in this order and destroyed in reverse. The grid takes the manager's
  // address, so the manager has to come before it and outlive it.
  RecordedSkin skin;
  QVNodeManager manager;
  QVNodeGrid grid{&manager, nullptr, 1.0f, 0, -1, kCallbackId};
  SlotRecorder slots;
};

TEST_F(QVNodeGridTest, PressReportsTheCellUnderThePointerAndMarksItClicked) {
  struct Case {
    float x, y;
    // Coordinates count from the grid's own corner, not the skin's: (120, 60) is column 120 / 50 =
    // 2 and row 60 / 25 = 2. At x = 200 the division gives 4, which is held to column 3.
    int row, column;
  } const cases[] = {
      {120, 60, 2, 2},   {0, 0, 0, 0},     {49.9f, 24.9f, 0, 0}, {50, 25, 1, 1},
      {199, 99, 3, 3},   {200, 100, 3, 3},  // the far edges belong to the last cell
      {200, 0, 0, 3},    {0, 100, 3, 0},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    SlotRecorder::calls().clear();
    EXPECT_TRUE(sendEvent(grid, kNodeButtonDown, c.x, c.y));
    EXPECT_EQ(SlotRecorder::calls(), (std::vector<SlotCall>{{QVGridSlots::kCell, {c.row, kCallbackId, c.column}}}));
    EXPECT_EQ(grid.getClickedRow(), c.row);
    EXPECT_EQ(grid.getClickedColumn(), c.column);
  }
}

TEST_F(QVNodeGridTest, OnlyTheLeftButtonPressesAndReleases) {
  sendEvent(grid, kNodeButtonDown, 120, 60, 1);
  sendEvent(grid, kNodeButtonUp, 120, 60, 1);
  EXPECT_TRUE(SlotRecorder::calls().empty());
  // -1 means that no cell has been clicked yet.
  EXPECT_EQ(grid.getClickedRow(), -1);
  sendEvent(grid, kNodeButtonUp, 120, 60, 0);
  // A left release is reported even without a press before it, and then carries -1 for both row
  // and column.
  EXPECT_EQ(SlotRecorder::calls(), (std::vector<SlotCall>{{QVGridSlots::kLeftUp, {-1, kCallbackId, -1}}}));
  grid.show(0, false);
  EXPECT_FALSE(sendEvent(grid, kNodeButtonDown, 120, 60));
}

TEST_F(QVNodeGridTest, RowsAndColumnsStayWithinTheCellTable) {
  struct Case {
    // Counts are held to 1 through 32. With "40" the grid keeps 32 rows, and a press on its far
    // corner must report cell 31, not 39.
    char const* given;
    int kept;
  } const cases[] = {{"40", 32}, {"32", 32}, {"0", 1}, {"-3", 1}, {"5", 5}};
  for (Case const& c : cases) {
    SCOPED_TRACE(c.given);
    applySkin(grid, {{"width", "320"}, {"height", "320"}, {"totalrows", c.given}, {"totalcolumns", c.given}});
    EXPECT_EQ(grid.getRows(), c.kept);
    EXPECT_EQ(grid.getColumns(), c.kept);
    SlotRecorder::calls().clear();
    sendEvent(grid, kNodeButtonDown, 320, 320);
    EXPECT_EQ(SlotRecorder::calls(),
              (std::vector<SlotCall>{{QVGridSlots::kCell, {c.kept - 1, kCallbackId, c.kept - 1}}}));
  }
}

TEST_F(QVNodeGridTest, CellsOutsideTheGridAreIgnored) {
  // The last argument asks for a notice, yet a cell outside the grid gives none. Row 4 is the
  // first one past the end of four rows.
  grid.setCell(4, 0, true, true);
  grid.setCell(0, 4, true, true);
  grid.setCell(-1, 0, true, true);
  grid.clickOnCell(4, 4);
  EXPECT_TRUE(SlotRecorder::calls().empty());
  EXPECT_EQ(grid.getClickedRow(), -1);
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column) EXPECT_FALSE(grid.getCell(row, column));

  grid.setCell(3, 1, true, false);
  EXPECT_TRUE(grid.getCell(3, 1));
  EXPECT_TRUE(SlotRecorder::calls().empty()) << "no notice asked";
  // Switching a cell with a notice uses the same kCell slot as a click, so the two calls below
  // differ only in row and column.
  grid.setCell(3, 1, false, true);
  grid.clickOnCell(1, 2);
  EXPECT_FALSE(grid.getCell(3, 1));
  EXPECT_EQ(SlotRecorder::calls(), (std::vector<SlotCall>{{QVGridSlots::kCell, {3, kCallbackId, 1}},
                                                          {QVGridSlots::kCell, {1, kCallbackId, 2}}}));
  EXPECT_EQ(grid.getClickedRow(), 1);
  EXPECT_EQ(grid.getClickedColumn(), 2);
}

TEST_F(QVNodeGridTest, OnCellsAndTheHoveredCellShowTheSelSprite) {
  // The on cell is in row 0 and the hovered one in row 2, so the two sprites can be told apart.
  // Once the pointer leaves, only the on cell at x = 10 + 3 x 50 = 160 remains.
  grid.setCell(0, 3, true, false);
  sendEvent(grid, kNodeCursorMoves, 120, 60);
  std::vector<DrawCall> const sprites = frame();
  ASSERT_EQ(sprites.size(), 2u);
  // (sel x + column x 50, sel y + row x 25, 50, 25) at (10 + column x 50, 20 + row x 25)
  EXPECT_EQ(sprites[0].v, (std::vector<double>{150, 300, 50, 25, 160, 20, 1, 1, 1, 0, 1}));
  EXPECT_EQ(sprites[1].v, (std::vector<double>{100, 350, 50, 25, 110, 70, 1, 1, 1, 0, 1}));

  sendEvent(grid, kNodeCursorLeaves, -1, -1);
  std::vector<DrawCall> const afterLeave = frame();
  ASSERT_EQ(afterLeave.size(), 1u);
  EXPECT_EQ(afterLeave[0].v[4], 160);
}

TEST_F(QVNodeGridTest, CellOverSpriteMarksTheHoveredAndTheClickedCell) {
  withCellOver();
  sendEvent(grid, kNodeButtonDown, 20, 10);     // clicks row 0, column 0
  sendEvent(grid, kNodeCursorMoves, 120, 60);  // hovers row 2, column 2
  std::vector<DrawCall> sprites = frame();
  ASSERT_EQ(sprites.size(), 2u) << "the hovered cell shows no sel sprite under a cell-over sprite";
  // (offset + (space + w) x column, offset + (space + h) x row) from the control's place
  EXPECT_EQ(sprites[0].v, (std::vector<double>{300, 0, 46, 21, 10 + 2 + 50 * 2, 20 + 2 + 25 * 2, 1, 1, 1, 0, 1}));
  EXPECT_EQ(sprites[1].v, (std::vector<double>{300, 0, 46, 21, 10 + 2, 20 + 2, 1, 1, 1, 0, 1}));

  sendEvent(grid, kNodeCursorLeaves, -1, -1);
  sprites = frame();
  ASSERT_EQ(sprites.size(), 1u) << "leaving clears the hover; the clicked cell stays";
  EXPECT_EQ(sprites[0].v[4], 12);
  EXPECT_EQ(sprites[0].v[5], 22);
}

// The script layer switches and clicks cells and the pointer moves while the render thread
// draws: the clicked cell is one pair, never a row from one click and a column from another.
TEST_F(QVNodeGridTest, CellsChangeWhileAnotherThreadDraws) {
  withCellOver();
  SlotRecorder::calls().clear();
  {
    // The inner block ends this object's life before the final checks.
    FramesOnAnotherThread frames(grid);
    for (int i = 0; i < 4000; ++i) {
      int const n = i % 4;
      grid.executeAction(kNodeCursorMoves, 0, 50.0f * n + 1, 25.0f * n + 1, 0, -1, 0, -1, -1, -1, L' ', -1);
      // The state follows i % 3 and the cell i % 4, so over twelve rounds the same cell is
      // switched both on and off.
      grid.setCell(n, 3 - n, i % 3 == 0, false);
      // Clicks go only to cells whose row equals their column, so a pair mixed from two clicks
      // would fail the comparison below.
      grid.clickOnCell(n, n);
      ASSERT_EQ(grid.getClickedRow(), grid.getClickedColumn());
    }
  }
  // Moves and setCell() without a notice report nothing, so the count is one per click. The last
  // round has n = 3999 % 4 = 3.
  EXPECT_EQ(SlotRecorder::calls().size(), 4000u);
  EXPECT_EQ(grid.getClickedRow(), 3);
}

}  // namespace
