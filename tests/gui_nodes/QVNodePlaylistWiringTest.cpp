// The track list view through the node manager's drag and drop and cursor, and its menus shown
// as real menus over the command-id pool.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gui_nodes/QVListMenuPresenter.h"
#include "gui_nodes/QVNodeBrowser.h"
#include "gui_nodes/QVMenuIdPool.h"
#include "tests/gui_nodes/PlaylistFixture.h"
#include "tests/gui_nodes/RecordingNode.h"
#include "tests/gui_nodes/RecordingToolkit.h"

namespace {

// Two views side by side under a root that takes the input, as the skin places them.
class QVNodePlaylistWiringTest : public PlaylistFixture {
 protected:
  // The root takes the routed input and hands it on to the views below it, so it has to be in
  // place before a test calls actionRouteMouse().
  void SetUp() override {
    PlaylistFixture::SetUp();
    manager.setToolkitServices(&toolkit);
    root = new RecordingNode(&manager, nullptr);
    root->placeAt(0, 0, 1000, 600);
    manager.setInputRoot(root);
  }
  // The toolkit is a member of this class and is destroyed before the base part of the fixture.
  // The manager therefore lets go of its pointer first.
  void TearDown() override {
    manager.setToolkitServices(nullptr);
    PlaylistFixture::TearDown();
  }
  // Places a 400 x 420 view under the root. Views at 0 and 500 leave a gap of 100 pixels, so no
  // point belongs to both.
  QVNodePlaylist* placedView(float x, int displayMode = QVNodePlaylist::kDisplayRich) {
    QVNodePlaylist* v = makeView(0, 400, 420, displayMode);
    v->posX = x;
    v->shown = 1;
    v->reparent(root);
    return v;
  }
  // The main frame's routing of a left drag: captured from the press to the release.
  void routeDrag(float x0, float y0, float x1, float y1) {
    manager.actionRouteMouse(kNodeButtonDown, x0, y0, 0, 1, 0, 0);
    // A short move inside the source row's view starts the drag there, before the pointer jumps to
    // the target.
    manager.actionRouteMouse(kNodeCursorMoves, x0, y0 + 10, 0, 1, 0, 0);
    manager.actionRouteMouse(kNodeCursorMoves, x1, y1, 0, 1, 0, 0);
    // Read before the release, because the release ends the drag and puts the default cursor back.
    cursorBeforeRelease = manager.getCurrentCursor();
    manager.actionRouteMouse(kNodeButtonUp, x1, y1, 0, 0, 0, 0);
  }

  RecordingToolkit toolkit;
  RecordingNode* root = nullptr;
  QVCursorType cursorBeforeRelease = kCursorDefault;
};

}  // namespace

TEST_F(QVNodePlaylistWiringTest, ARowDraggedOntoAnotherViewAddsItsTrackThere) {
  QVNodePlaylist* from = placedView(0);
  QVNodePlaylist* to = placedView(500);
  to->setAcceptsTracksDrop(true);
  QVList* source = makeList(4);
  QVList* target = makeList(1);
  from->changeList(source);
  to->changeList(target);
  from->render(0.016);
  to->render(0.016);
  std::vector<int> const sourceIds = ids(source);

  // The press at 89 is in row 2, which covers 84 to 126, and the drop at x 600 is 100 pixels
  // inside the second view.
  routeDrag(50, 2 * 42 + 5, 600, 100);
  EXPECT_EQ(cursorBeforeRelease, kCursorDragAccepted);
  // An assertion that stops the test, since the next line reads the second element.
  ASSERT_EQ(target->getCount(), 2);
  EXPECT_EQ(ids(target)[1], sourceIds[2]);
  EXPECT_EQ(ids(source), sourceIds) << "the source keeps its rows";
  EXPECT_FALSE(manager.isDragging());
  EXPECT_EQ(manager.getCurrentCursor(), kCursorDefault);

  // A view that takes no drops refuses, and so does the source for its own payload.
  to->setAcceptsTracksDrop(false);
  routeDrag(50, 1 * 42 + 5, 600, 100);
  EXPECT_EQ(cursorBeforeRelease, kCursorDragRefused);
  EXPECT_EQ(target->getCount(), 2);
  TQVDragDropData own;
  // Eight characters are the seven letters and the terminating zero.
  std::copy_n("trackid", 8, own.kind);
  own.trackId = sourceIds[0];
  own.source = from;
  from->setAcceptsTracksDrop(true);
  // The view accepts drops by now, so the refusal can only come from the payload naming the view
  // itself as its source.
  EXPECT_FALSE(from->dropCallback(&own, 10, 10, true));
  TQVDragDropData other = own;
  // The literal is padded with zeros so that copying eight characters stays within it: four
  // letters, three written zeros and the one the compiler adds.
  std::copy_n("file\0\0\0", 8, other.kind);
  // With no source set, the kind is the only reason left for a refusal.
  other.source = nullptr;
  EXPECT_FALSE(from->dropCallback(&other, 10, 10, true)) << "only track payloads";
}

TEST_F(QVNodePlaylistWiringTest, TheHeaderShowsTheResizeCursorOverColumnBorders) {
  QVNodePlaylist* v = placedView(0, QVNodePlaylist::kDisplayColumns);
  v->changeList(makeList(3));
  v->render(0.016);
  ASSERT_EQ(v->displayMode(), QVNodePlaylist::kDisplayColumns);
  float border = -1;
  // Looks for the first border pixel by asking the columns themselves, so the test does not depend
  // on the default widths.
  for (float x = 1; x < 400 && border < 0; ++x) {
    int column = -1, b = -1;
    v->columns().getColumnToResizeOrSort(x, 0, column, b, nullptr, nullptr);
    if (b >= 0) border = x;
  }
  ASSERT_GE(border, 0);
  float const headerY = 5;
  // The moves here are routed with no button held, so that they count as hovering and not as a
  // resize drag.
  manager.actionRouteMouse(kNodeCursorMoves, border, headerY, -1, 0, 0, 0);
  EXPECT_EQ(manager.getCurrentCursor(), kCursorSizeWestEast);
  manager.actionRouteMouse(kNodeCursorMoves, border + 20, headerY, -1, 0, 0, 0);
  EXPECT_EQ(manager.getCurrentCursor(), kCursorDefault);
  manager.actionRouteMouse(kNodeCursorMoves, border, 200, -1, 0, 0, 0);
  EXPECT_EQ(manager.getCurrentCursor(), kCursorDefault) << "below the header";
  v->columns().setResizeBlocked(true);
  manager.actionRouteMouse(kNodeCursorMoves, border, headerY, -1, 0, 0, 0);
  EXPECT_EQ(manager.getCurrentCursor(), kCursorDefault) << "resizing locked";
  v->columns().setResizeBlocked(false);
  // Brings the resize cursor back first, otherwise leaving the view would have nothing to reset.
  // The point (700, 300) is inside the root but right of the view.
  manager.actionRouteMouse(kNodeCursorMoves, border, headerY, -1, 0, 0, 0);
  manager.actionRouteMouse(kNodeCursorMoves, 700, 300, -1, 0, 0, 0);
  EXPECT_EQ(manager.getCurrentCursor(), kCursorDefault) << "leaving the view";
  EXPECT_EQ(toolkit.cursors.back(), kCursorDefault);
}

namespace {

// Pops menus up like the toolkit and chooses the item labelled `choose`, through the pool.
class ChoosingToolkit : public RecordingToolkit {
 public:
  explicit ChoosingToolkit(QVMenuIdPool& pool) : pool_(pool) {}
  // Recorded entries read like "item Play 7" or "check Lock 9", where the number is the command
  // id. The space after the label keeps a longer label with the same start from matching.
  // Dispatching from inside the call imitates a menu that returns only after the choice. If no
  // label matches, nothing is dispatched, as when a menu is dismissed.
  void popupMenu(QVToolkitMenu& menu, int x, int y) override {
    RecordingToolkit::popupMenu(menu, x, y);
    // Counted while the menu is open, since the presenter returns the ids afterwards.
    idsInUseWhileShown = pool_.idsInUse();
    for (std::string const& call : menuCalls) {
      std::string const prefix = (call.rfind("check ", 0) == 0 ? "check " : "item ") + choose + " ";
      if (call.rfind(prefix, 0) == 0) pool_.dispatch(std::stoi(call.substr(prefix.size())));
    }
  }
  std::string choose;
  int idsInUseWhileShown = 0;

 private:
  QVMenuIdPool& pool_;
};

}  // namespace

// The presenter answers with the position in the items, not with their ids: "Lock" has id 300 but
// is answered as 3. Binding sets the presenter of both view classes, and only unbinding with the
// same pool clears it.
TEST(QVListMenuPresenterTest, ShowsTheItemsAsARealMenuAndAnswersThePositionChosen) {
  QVMenuIdPool pool;
  ChoosingToolkit toolkit(pool);
  QVListMenuPresenter::bind(pool, toolkit);
  ASSERT_EQ(QVNodePlaylist::menuPresenter, &QVListMenuPresenter::present);
  ASSERT_EQ(QVNodeBrowser::menuPresenter, &QVListMenuPresenter::present) << "the browser's line menus too";
  QVListMenuItems items = {{"Play", 100}, {"", -1}, {"Remove", 200, false}, {"Lock", 300, true, true, false}};

  toolkit.choose = "Lock";
  EXPECT_EQ(QVListMenuPresenter::present(nullptr, items, 30, 40), 3);
  EXPECT_TRUE(items[3].checked) << "a checkable item flips when chosen";
  EXPECT_EQ(toolkit.idsInUseWhileShown, 3) << "the separator takes no id";
  EXPECT_EQ(pool.idsInUse(), 0) << "the menu of one opening gives its ids back";
  EXPECT_EQ(toolkit.popups.back().x, 30);
  EXPECT_EQ(toolkit.popups.back().y, 40);
  auto const called = [&](std::string const& call) {
    return std::find(toolkit.menuCalls.begin(), toolkit.menuCalls.end(), call) != toolkit.menuCalls.end();
  };
  EXPECT_TRUE(called("separator"));
  // Play takes the first id and the separator none, so Remove has the second.
  EXPECT_TRUE(called("enable " + std::to_string(QVMenuIdPool::kFirstId + 1) + " 0")) << "Remove disabled";

  toolkit.choose = "Play";
  EXPECT_EQ(QVListMenuPresenter::present(nullptr, items, 0, 0), 0);
  toolkit.choose = "nothing";
  EXPECT_EQ(QVListMenuPresenter::present(nullptr, items, 0, 0), -1) << "dismissed";

  QVMenuIdPool otherWindowsPool;
  QVListMenuPresenter::unbind(otherWindowsPool);
  EXPECT_EQ(QVNodePlaylist::menuPresenter, &QVListMenuPresenter::present) << "not that window's binding";
  QVListMenuPresenter::unbind(pool);
  EXPECT_EQ(QVNodePlaylist::menuPresenter, nullptr);
  EXPECT_EQ(QVNodeBrowser::menuPresenter, nullptr);
  toolkit.choose = "Play";
  // "Play" is still among the items, so -1 here comes from the missing binding and not from a
  // missing entry.
  EXPECT_EQ(QVListMenuPresenter::present(nullptr, items, 0, 0), -1);
}

namespace {

// Adds up the uploads of the rows now in use, so a larger value at a later frame means that rows
// were painted again.
int rowUploadCount(QVNodePlaylist* v) {
  int n = 0;
  for (auto* r : v->tableView()->usedRows())
    for (auto const& c : static_cast<RecordingTexture*>(r->texture.get())->calls)
      n += c.rfind("initWithOrRefreshData", 0) == 0;
  return n;
}

}  // namespace

TEST_F(QVNodePlaylistWiringTest, AColumnMoveReordersTheTitlesAndRepaintsTheRows) {
  QVNodePlaylist* v = placedView(0, QVNodePlaylist::kDisplayColumns);
  v->changeList(makeList(10));
  v->render(0.016);
  v->render(0.016);
  std::vector<QVString> const before = v->columnTitles();
  ASSERT_GE(before.size(), 3u);
  // Taken after two frames, so that the repaint of the list's first refresh is already in the
  // baseline.
  int const painted = rowUploadCount(v);

  EXPECT_TRUE(v->moveColumnAndRefresh(0, false));
  std::vector<QVString> expected = before;
  std::swap(expected[0], expected[1]);
  EXPECT_EQ(v->columnTitles(), expected);
  v->render(0.016);
  EXPECT_GT(rowUploadCount(v), painted) << "rows drawn in the old column order are drawn again";

  int const last = static_cast<int>(before.size()) - 1;
  // The first column cannot go up, nor the last one down, and positions just outside the range are
  // refused. None of these may alter the titles.
  for (auto [index, up] : {std::pair{0, true}, std::pair{last, false}, std::pair{-1, true}, std::pair{last + 1, false}}) {
    EXPECT_FALSE(v->moveColumnAndRefresh(index, up)) << index;
  }
  EXPECT_EQ(v->columnTitles(), expected);
}

// The order dialog moves columns on the main thread while the render thread draws the view
// (the thread sanitizer build checks the hand-over).
TEST_F(QVNodePlaylistWiringTest, ColumnMovesWhileTheRenderThreadDraws) {
  QVNodePlaylist* v = placedView(0, QVNodePlaylist::kDisplayColumns);
  v->changeList(makeList(40));
  v->render(0.016);
  std::vector<QVString> titles = v->columnTitles();
  std::atomic<bool> stop{false};
  std::thread render([&] {
    while (!stop) v->render(0.004);
  });
  int const count = static_cast<int>(titles.size());
  for (int i = 0; i < 300; ++i) {
    // Picks a neighbouring pair from 0 to count - 2. Moving its lower member up or its upper
    // member down swaps the same two, so one local swap mirrors both directions.
    int const index = i % (count - 1);
    bool const up = i % 2 != 0;
    // The copy changes only when the view reports a move, which keeps the two in step for the
    // comparison after the join.
    if (v->moveColumnAndRefresh(up ? index + 1 : index, up)) std::swap(titles[index], titles[index + 1]);
  }
  stop = true;
  render.join();
  EXPECT_EQ(v->columnTitles(), titles);
}
