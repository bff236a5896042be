/*
 * Drives a track list view with made-up mouse, wheel, key and focus events and compares the list's
 * cursor, marks and order, and the view's scrolling, columns, fonts and repaints, with expected
 * values. The tests that use a list hand it over with changeList() and then draw a frame or force
 * initialization, because the view takes up a new list only then, and events sent earlier would
 * not meet its rows. Pixel positions follow from the default sizes: 42-pixel rows in the rich
 * format, 19-pixel rows under a 19-pixel header in the column format. The last test draws on a
 * second thread while the first one sends input.
 */
#include "gui_nodes/QVNodePlaylist.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "gui_nodes/QVKeyCodes.h"
#include "tests/gui_nodes/PlaylistFixture.h"

namespace {

using QVNodePlaylistTest = PlaylistFixture;

// Steps within a case build on each other, so each expectation describes the whole state after
// that click. A fresh view and list per case keep marks from leaking into the next one.
TEST_F(QVNodePlaylistTest, ClicksSetTheCursorAndMarkWithCtrlAndShift) {
  struct Step {
    int row;
    int mods;
    int cursor;
    // The complete set of marked rows after the click, not just those it added. Ctrl on row 5
    // after a plain click on row 3 gives {3, 5}, since the old cursor row is marked too.
    std::vector<int> marks;
  };
  struct Case {
    char const* name;
    std::vector<Step> steps;
  } const cases[] = {
      {"plain click", {{3, 0, 3, {}}}},
      {"ctrl marks the previous and the new cursor row", {{3, 0, 3, {}}, {5, kCtrl, 5, {3, 5}}}},
      {"command bit 16 counts as ctrl", {{3, 0, 3, {}}, {5, 16, 5, {3, 5}}}},
      {"ctrl again toggles only the new row", {{3, 0, 3, {}}, {5, kCtrl, 5, {3, 5}}, {7, kCtrl, 7, {3, 5, 7}}}},
      {"shift from the previous cursor", {{2, 0, 2, {}}, {6, kShift, 6, {2, 3, 4, 5, 6}}}},
      {"shift upwards", {{6, 0, 6, {}}, {2, kShift, 2, {2, 3, 4, 5, 6}}}},
      {"shift spans the marked rows", {{3, 0, 3, {}}, {5, kCtrl, 5, {3, 5}}, {8, kShift, 8, {3, 4, 5, 6, 7, 8}}}},
      {"a plain click clears the marks", {{3, 0, 3, {}}, {5, kCtrl, 5, {3, 5}}, {1, 0, 1, {}}}},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    QVNodePlaylist* v = makeView();
    QVList* list = makeList(12);
    v->changeList(list);
    v->render(0.016);
    for (auto const& s : c.steps) {
      // 20 pixels into the row is near its middle: row 3 is clicked at 146, inside 126 to 168.
      click(v, 50, s.row * 42 + 20, s.mods);
      EXPECT_EQ(list->getMainCursor(), s.cursor);
      EXPECT_EQ(marked(list), s.marks);
    }
  }
}

// The dragged row is taken out before it counts as inserted, so a move down ends one index lower
// than the gap it was dropped in. Row 2 dropped at 240 is 30 pixels into row 5, past the half, so
// it goes into the gap before row 6 and ends at index 5. The cursor is expected to follow the row.
TEST_F(QVNodePlaylistTest, DraggedRowsLandWhereTheyAreDropped) {
  struct Case {
    char const* name;
    int displayMode;
    int rows;
    int from;
    float dropY;  // in the node
    std::vector<int> order;
    int cursor;
  } const cases[] = {
      // Rich rows are 42 high: "after this row" from 22 pixels into a row.
      {"down, lower half of row 5", 0, 12, 2, 5 * 42 + 30, {0, 1, 3, 4, 5, 2, 6, 7, 8, 9, 10, 11}, 5},
      {"down, upper half of row 5", 0, 12, 2, 5 * 42 + 10, {0, 1, 3, 4, 2, 5, 6, 7, 8, 9, 10, 11}, 4},
      {"down, just past half", 0, 12, 2, 5 * 42 + 22, {0, 1, 3, 4, 5, 2, 6, 7, 8, 9, 10, 11}, 5},
      {"down, at half", 0, 12, 2, 5 * 42 + 21, {0, 1, 3, 4, 2, 5, 6, 7, 8, 9, 10, 11}, 4},
      {"up, upper half of row 2", 0, 12, 5, 2 * 42 + 10, {0, 1, 5, 2, 3, 4, 6, 7, 8, 9, 10, 11}, 2},
      {"up, lower half of row 2", 0, 12, 5, 2 * 42 + 30, {0, 1, 2, 5, 3, 4, 6, 7, 8, 9, 10, 11}, 3},
      {"below the last row", 0, 5, 1, 400, {0, 2, 3, 4, 1}, 4},
      {"lower half of the last row", 0, 5, 1, 4 * 42 + 30, {0, 2, 3, 4, 1}, 4},
      {"onto itself", 0, 5, 1, 1 * 42 + 10, {0, 1, 2, 3, 4}, 1},
      // Column rows are 19 high under a 19-pixel header: "after" from 10 pixels in.
      {"columns, lower half of row 5", 1, 12, 2, 19 + 5 * 19 + 14, {0, 1, 3, 4, 5, 2, 6, 7, 8, 9, 10, 11}, 5},
      {"columns, upper half of row 5", 1, 12, 2, 19 + 5 * 19 + 5, {0, 1, 3, 4, 2, 5, 6, 7, 8, 9, 10, 11}, 4},
      {"columns, lower half of the last row", 1, 5, 1, 19 + 4 * 19 + 14, {0, 2, 3, 4, 1}, 4},
      {"columns, below the last row", 1, 5, 1, 300, {0, 2, 3, 4, 1}, 4},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    QVNodePlaylist* v = makeView(0, 400, 420, c.displayMode);
    QVList* list = makeList(c.rows);
    // Taken before the drag, so that the result can be written as positions in the original order
    // whatever ids the tracks have.
    std::vector<int> const original = ids(list);
    v->changeList(list);
    v->render(0.016);
    int const h = c.displayMode ? 19 : 42;
    float const top = c.displayMode ? 19 : 0;
    // The press lands 5 pixels inside the source row. In the column format the header shifts it:
    // row 2 is pressed at 19 + 2 * 19 + 5 = 62.
    dragRow(v, 50, top + c.from * h + 5, c.dropY);
    EXPECT_EQ(order(list, original), c.order);
    EXPECT_EQ(list->getMainCursor(), c.cursor);
    EXPECT_FALSE(v->rowDragInProgress());
  }
}

// The releases lie just above, just below and just right of the view. Ids are compared as well as
// counts would be, because a wrong drop would reorder rows without adding or removing one.
TEST_F(QVNodePlaylistTest, ReleaseOutsideTheViewChangesNothing) {
  QVNodePlaylist* v = makeView();
  QVList* list = makeList(8);
  std::vector<int> const original = ids(list);
  v->changeList(list);
  v->render(0.016);
  for (float y : {-5.0f, 421.0f}) {
    dragRow(v, 50, 2 * 42 + 5, y);
    EXPECT_EQ(ids(list), original);
  }
  // Sent event by event because dragRow() takes a single x, while this release has to leave the
  // view sideways.
  event(v, kNodeButtonDown, 50, 2 * 42 + 5);
  event(v, kNodeCursorMoves, 50, 5 * 42);
  event(v, kNodeButtonUp, 401, 5 * 42);
  EXPECT_EQ(ids(list), original);
}

TEST_F(QVNodePlaylistTest, RowDragAutoScrollsOnlyWhenScrolledAwayFromTheTop) {
  QVNodePlaylist* v = makeView();
  QVList* list = makeList(40);
  v->changeList(list);
  v->render(0.016);
  event(v, kNodeButtonDown, 50, 20);
  event(v, kNodeCursorMoves, 50, 30);
  ASSERT_TRUE(v->rowDragInProgress());
  event(v, kNodeCursorMoves, 50, 410);
  // Several frames give a scroll that had wrongly started time to show in the offset.
  for (int i = 0; i < 20; ++i) v->render(0.016);
  EXPECT_EQ(v->tableView()->getVerticalOffset(), 0);
  event(v, kNodeButtonUp, 50, 410 + 30);  // outside: nothing moves
  manager.stopDragging();  // as routing does after the release

  // Scrolled into the middle, the same move near the bottom scrolls down.
  v->tableView()->makeRowVisible(20);
  v->render(0.016);
  double const before = v->tableView()->getVerticalOffset();
  event(v, kNodeButtonDown, 50, 20);
  event(v, kNodeCursorMoves, 50, 30);
  event(v, kNodeCursorMoves, 50, 410);
  // The target is compared, not the current offset, as no frame has been drawn since the move that
  // could have brought the offset nearer to it.
  EXPECT_GT(v->tableView()->getTargetOffset(), before);
  event(v, kNodeButtonUp, 50, 450);
}

// At x 350 of 400 the press is in the right quarter, where a drag moves the content instead of a
// row. The pointer goes from 300 up to 200, so the offset follows one to one and reaches 100.
TEST_F(QVNodePlaylistTest, DraggingInTheRightQuarterScrolls) {
  QVNodePlaylist* v = makeView();
  QVList* list = makeList(40);
  std::vector<int> const original = ids(list);
  v->changeList(list);
  v->render(0.016);
  event(v, kNodeButtonDown, 350, 300);
  event(v, kNodeCursorMoves, 350, 250);
  event(v, kNodeCursorMoves, 350, 200);
  EXPECT_FALSE(v->rowDragInProgress());
  EXPECT_EQ(v->tableView()->getVerticalOffset(), 100);
  event(v, kNodeButtonUp, 350, 200);
  EXPECT_EQ(ids(list), original);
}

// The list change is deferred to the next frame, which also resets the scroll position. A mere
// refresh must keep the position, or the list would jump to the top under the user.
TEST_F(QVNodePlaylistTest, ChangeListAtTheNextFrameScrolledToTheTop) {
  QVNodePlaylist* v = makeView();
  QVList* a = makeList(40);
  QVList* b = makeList(30);
  v->changeList(a);
  v->render(0.016);
  // Row 30 ends at 31 * 42 = 1302, far below the 420 pixels shown, so the view has to scroll.
  v->tableView()->makeRowVisible(30);
  v->render(0.016);
  ASSERT_GT(v->tableView()->getVerticalOffset(), 0);
  v->setDrawMode(3);  // only refreshes
  v->render(0.016);
  EXPECT_GT(v->tableView()->getVerticalOffset(), 0);
  v->changeList(b);
  // Until a frame is drawn the old list is still the one shown.
  EXPECT_EQ(v->shownList(), a);
  v->render(0.016);
  EXPECT_EQ(v->shownList(), b);
  EXPECT_EQ(v->tableView()->getVerticalOffset(), 0);
  // A hidden view takes its list when asked to.
  v->changeList(a);
  v->forceInitWhenNotVisible();
  EXPECT_EQ(v->shownList(), a);
}

TEST_F(QVNodePlaylistTest, AdjustFontSteps) {
  QVNodePlaylist* v = makeView();
  // The cases share one view and must stay in this order, since relative steps start from the
  // stored one. Steps are held within -5 to 5: 9 is stored as 5, and 3 with -9 added stops at -5.
  // A relative step of 0 goes back to 0 instead of leaving -5 in place.
  struct Case {
    int step;
    bool relative;
    int stored;
    // Each step changes the size by a tenth of 12, so step 3 gives 15.6. The heights scale by the
    // same factor and drop the fraction: 42 * 1.3 = 54.6 becomes 54, and 19 * 1.3 = 24.7 becomes
    // 24.
    float fontSize;
    int rowHeight;
    int headerHeight;
  } const cases[] = {
      {3, false, 3, 15.6f, 54, 24}, {9, false, 5, 18, 63, 28},   {-2, true, 3, 15.6f, 54, 24},
      {-9, true, -5, 6, 21, 9},     {0, true, 0, 12, 42, 19},    {-1, false, -1, 10.8f, 37, 17},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.step);
    v->adjustFont(c.step, c.relative);
    EXPECT_EQ(v->fontStep(), c.stored);
    EXPECT_NEAR(v->fontSize(), c.fontSize, 1e-4);
    EXPECT_EQ(v->rowHeightRich(), c.rowHeight);
    EXPECT_EQ(v->headerHeight(), c.headerHeight);
  }
}

// Kept at namespace scope because the handler is a plain function and cannot capture a test's
// locals. The value starts at -1, which neither focus event passes, so a handler that never ran is
// noticed.
int focusCalls = 0;
int focusValue = -1;
void onFocusHandler(int value, int, int, QVDrawNode*) {
  ++focusCalls;
  focusValue = value;
}

TEST_F(QVNodePlaylistTest, FocusEventsRefreshAndCallTheFocusHandler) {
  QVNodePlaylist* v = makeView();
  QVList* list = makeList(3);
  v->changeList(list);
  v->render(0.016);
  v->setHandler(QVPlaylistSlots::kFocus, &onFocusHandler);
  // Called only for its side effect of taking a refresh request that is already pending, so that
  // the one found after the focus event must come from that event.
  list->needsRefresh();
  // Raised by hand, so that the false expected below shows that gaining focus withdrew it.
  list->scrollPending = true;
  EXPECT_TRUE(event(v, kNodeFocusGained, 0, 0));
  EXPECT_TRUE(v->hasKeyboardFocus());
  EXPECT_EQ(focusValue, 1);
  EXPECT_TRUE(list->needsRefresh());
  EXPECT_FALSE(list->needsScrollToCursor());
  EXPECT_TRUE(event(v, kNodeFocusLost, 0, 0));
  EXPECT_FALSE(v->hasKeyboardFocus());
  EXPECT_EQ(focusValue, 0);
  EXPECT_EQ(focusCalls, 2);
}

// Sorts run on the database's worker: the list shows the new order once it has run.
void playlistSortsDone() { QVDatabase::getInstance()->finishQueries(); }

// A first click on a column sorts ascending and a second one turns the direction round. Each click
// is followed by playlistSortsDone(), because the sort runs on another thread and the list could
// otherwise still be in its old order.
TEST_F(QVNodePlaylistTest, HeaderClicksSortAndResize) {
  QVNodePlaylist* v = makeView(0, 800, 420, 1);
  QVList* list = makeList(6);
  v->changeList(list);
  v->render(0.016);
  std::vector<int> const original = ids(list);
  click(v, 100, 10);  // artist
  playlistSortsDone();
  EXPECT_EQ(list->sortColumn.load(), TagFieldTypes::arti);
  EXPECT_EQ(list->sortDirection.load(), 1);
  click(v, 100, 10);
  playlistSortsDone();
  EXPECT_EQ(list->sortDirection.load(), -1);
  click(v, 200, 10);  // title: ascending first
  playlistSortsDone();
  EXPECT_EQ(list->sortColumn.load(), TagFieldTypes::titl);
  EXPECT_EQ(list->sortDirection.load(), 1);
  click(v, 20, 10);  // numb: the order before any sort
  playlistSortsDone();
  EXPECT_EQ(ids(list), original);
  EXPECT_FALSE(list->canResetSortOrder());

  // Dragging the border after the artist column (at 170) widens it.
  event(v, kNodeButtonDown, 171, 10);
  event(v, kNodeCursorMoves, 201, 10);
  event(v, kNodeButtonUp, 201, 10);
  // The pointer moved 30 pixels, from 171 to 201, so the artist column grew from 110 to 140. The
  // total grows by the same amount.
  EXPECT_EQ(v->columns().visibleColumns()[1].width, 140);
  EXPECT_EQ(v->columns().totalWidth(), 1051);
  v->render(0.016);
  EXPECT_EQ(v->tableView()->getContentWidth(), 1051 + QVTableView::kBarThickness) << "the columns and the bar's room";
  // Locked sorting: a header click changes nothing.
  v->columns().setSortBlocked(true);
  click(v, 100, 10);
  playlistSortsDone();
  EXPECT_EQ(ids(list), original);
  // The click at 100 is still over the artist column after the widening, so this column would be
  // the sorted one if the lock had let the click through.
  EXPECT_NE(list->sortColumn.load(), TagFieldTypes::arti);
}

int columnOrderCalls = 0;
void onColumnOrder(int, int, int, QVDrawNode*) { ++columnOrderCalls; }

// Repeats the opening 300 times, since a menu that kept something per opening could run out of it
// only after many. Each pick toggles the same column, so its visibility has to alternate.
TEST_F(QVNodePlaylistTest, HeaderMenuWorksAfterManyOpenings) {
  QVNodePlaylist* v = makeView(0, 800, 420, 1);
  v->render(0.016);
  v->setHandler(QVPlaylistSlots::kColumnOrder, &onColumnOrder);
  for (int i = 0; i < 300; ++i) {
    MenuPick::wanted() = 205;  // the genre column, hidden and shown in turn
    event(v, kNodeButtonDown, 100, 10, 1);
    event(v, kNodeButtonUp, 100, 10, 1);
    ASSERT_EQ(v->columns().snapshot()[5].visible, i % 2 == 1) << "opening " << i;
  }
  EXPECT_EQ(MenuPick::shown().size(), 300u);
  // The menu is built before the pick takes effect. At the last opening the column was hidden, so
  // its entry is unchecked although the column is visible by now. Four entries come before the
  // columns.
  EXPECT_EQ(MenuPick::shown().back()[4 + 5].checked, false);
  MenuPick::wanted() = 100;
  event(v, kNodeButtonDown, 100, 10, 1);
  event(v, kNodeButtonUp, 100, 10, 1);
  EXPECT_EQ(columnOrderCalls, 1);
  // A right click below the header opens the context menu instead.
  event(v, kNodeButtonDown, 100, 100, 1);
  event(v, kNodeButtonUp, 100, 100, 1);
  EXPECT_EQ(MenuPick::shown().back().back().id, 540);
}

}  // namespace

namespace {

// Counts how often the rows in use have had their pixels uploaded. rfind() with position 0 is a
// prefix test, and its result adds 0 or 1. The cast relies on the fixture's textures being
// recording ones.
int rowUploads(QVNodePlaylist* v) {
  int n = 0;
  for (auto* r : v->tableView()->usedRows())
    for (auto const& c : static_cast<RecordingTexture*>(r->texture.get())->calls)
      n += c.rfind("initWithOrRefreshData", 0) == 0;
  return n;
}

// Columns narrower in total than the view: a frame without changes paints no row again.
TEST_F(QVNodePlaylistTest, UnchangedFramesPaintNothingInEitherFormat) {
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    QVNodePlaylist* v = makeView(0, 1200, 420, mode);
    v->changeList(makeList(30));
    v->render(0.016);
    v->render(0.016);  // the list's own first refresh request
    // The baseline is taken after the second frame, because the list's own first request still
    // repaints rows there.
    int const first = rowUploads(v);
    EXPECT_GT(first, 0);
    v->render(0.016);
    v->render(0.016);
    EXPECT_EQ(rowUploads(v), first);
  }
}

}  // namespace

namespace {

// Input on one thread while another draws: the view's lock keeps the table whole (the
// thread sanitizer build checks the hand-over).
TEST_F(QVNodePlaylistTest, InputWhileTheRenderThreadDraws) {
  QVNodePlaylist* v = makeView(0, 400, 420, 1);
  QVList* list = makeList(60);
  v->changeList(list);
  v->render(0.016);
  std::atomic<bool> stop{false};
  std::thread render([&] {
    while (!stop) v->render(0.004);
  });
  for (int i = 0; i < 200; ++i) {
    // Presses run from 24 to 290 and releases end 40 lower, at most 330, so both stay below the
    // header and inside the 420 pixels. The x alternates between dragging rows and scrolling in
    // the right quarter.
    float const y = 19 + (i % 15) * 19 + 5;
    event(v, kNodeButtonDown, i % 2 ? 50 : 350, y);
    event(v, kNodeCursorMoves, i % 2 ? 50 : 350, y + 40);
    event(v, kNodeButtonUp, i % 2 ? 50 : 350, y + 40);
    event(v, kNodeWheelVertical, 0, 0, 0, 0, 0, i % 3 ? 30 : -60);
    key(v, i % 4 ? kKeyDown : kKeyUp, i % 5 ? 0 : kCtrl);
    // At 0, 50, 100 and 150 this gives -1, 1, 0 and -1, so row heights shrink, grow and are reset
    // while the other thread draws.
    if (i % 50 == 0) v->adjustFont(i % 3 - 1, true);
  }
  // Has to come before join(), which would otherwise wait forever for the drawing loop.
  stop = true;
  render.join();
  EXPECT_EQ(list->getCount(), 60);
}

}  // namespace
