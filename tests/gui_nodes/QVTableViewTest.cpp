#include "gui_nodes/QVTableView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/gl/RecordingTexture.h"

namespace {

// Rows of a fixed height, or of a height from a table; records what the table asks of it.
class FakeDelegate : public QVTableViewDelegate {
 public:
  int rows = 0;
  int height = 42;
  std::vector<int> heights;  // when set, overrides `height`
  std::vector<int> drawn;
  std::vector<int> freed;
  std::vector<int> clicked;
  std::vector<int> swiped;
  float clickY = -1;

  int numberOfRows(QVTableView*) override { return heights.empty() ? rows : (int)heights.size(); }
  bool hasFixedRowHeight(QVTableView*) override { return heights.empty(); }
  int rowHeight(int row, QVTableView*) override { return heights.empty() ? height : heights[row]; }
  void drawRow(QVTableViewRow* row, QVTableView*) override { drawn.push_back(row->index); }
  void rowClicked(int row, float, float y, int, QVTableView*) override {
    clicked.push_back(row);
    clickY = y;
  }
  void rowSwiped(int row, QVTableView*) override { swiped.push_back(row); }
  void rowFreed(QVTableViewRow* row, QVTableView*) override { freed.push_back(row->index); }
};

class QVTableViewTest : public ::testing::Test {
 protected:
  void SetUp() override { RecordingTexture::install(); }
  void TearDown() override { QVTexture::setRenderEngine(0, nullptr, nullptr); }

  static std::vector<int> usedIndexes(QVTableView const& t) {
    std::vector<int> out;
    for (auto* r : t.usedRows()) out.push_back(r->index);
    return out;
  }
  static std::vector<int> range(int first, int last) {
    std::vector<int> out;
    for (int i = first; i <= last; ++i) out.push_back(i);
    return out;
  }
  // Frames until the offset stops moving.
  static int settle(QVTableView& t, int maxFrames = 400) {
    int frames = 0;
    double before;
    do {
      before = t.getVerticalOffset();
      t.render(0, 0, 1.0f / 60);
      ++frames;
    } while ((t.getVerticalOffset() != before || t.getVerticalOffset() != t.getTargetOffset()) && frames < maxFrames);
    return frames;
  }

  FakeDelegate d;
};

TEST_F(QVTableViewTest, RowAtPixelFromAllData) {
  d.heights = {10, 20, 30};  // rows span [0,10) [10,30) [30,60)
  QVTableView t(200, 100, &d, 1);
  struct Case {
    int y, clamp, row, offset;
  } const cases[] = {
      {-7, 0, -1, 7}, {-7, 1, -1, 7}, {0, 0, 0, 0}, {9, 0, 0, -9},   {10, 0, 1, 0},
      {29, 0, 1, -19}, {59, 1, 2, -29}, {60, 0, -1, 0}, {60, 1, 2, 0}, {75, 1, 2, 15},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(testing::Message() << "y=" << c.y << " clamp=" << c.clamp);
    int row = 99, offset = 99;
    t.getRowAtPixelFromAllData(c.y, row, offset, c.clamp);
    EXPECT_EQ(row, c.row);
    EXPECT_EQ(offset, c.offset);
  }
  FakeDelegate none;
  QVTableView empty(200, 100, &none, 1);
  int row = 99, offset = 99;
  empty.getRowAtPixelFromAllData(5, row, offset, 1);
  EXPECT_EQ(row, -1);
  EXPECT_EQ(offset, 5);
}

TEST_F(QVTableViewTest, RowAtPixelFromDisplayFollowsTheScroll) {
  d.rows = 50;
  QVTableView t(200, 100, &d, 1);
  t.actionScrollV(50);  // eased: settle to 50
  settle(t);
  ASSERT_EQ(t.getVerticalOffset(), 50);
  ASSERT_EQ(t.getFirstRow(), 1);
  struct Case {
    int y, row, yInRow;
  } const cases[] = {{-1, -1, 0}, {0, 1, 8}, {33, 1, 41}, {34, 2, 0}, {99, 3, 23}, {100, -1, 0}};
  for (auto const& c : cases) {
    SCOPED_TRACE(c.y);
    int row = 99, yIn = 99;
    t.getRowAtPixelFromDisplay(c.y, row, yIn);
    EXPECT_EQ(row, c.row);
    EXPECT_EQ(yIn, c.yInRow);
  }
}

TEST_F(QVTableViewTest, CacheShiftsOnOverlapAndRebuildsOnJump) {
  d.rows = 1000;
  d.height = 10;
  QVTableView t(100, 100, &d, 1);
  t.render(0, 0, 0);
  EXPECT_EQ(usedIndexes(t), range(0, 9));
  EXPECT_EQ(d.drawn, range(0, 9));

  // Three rows further: seven of ten overlap (more than half), so only three are painted and
  // the three that left are freed to the pool.
  d.drawn.clear();
  t.actionPress(50, 50, 0);
  t.actionMove(50, 20);
  t.render(0, 0, 0);
  EXPECT_EQ(usedIndexes(t), range(3, 12));
  EXPECT_EQ(d.drawn, range(10, 12));
  EXPECT_EQ(d.freed, range(0, 2));

  // Five more rows: exactly half overlaps, which is not more than half: everything is rebuilt.
  d.drawn.clear();
  d.freed.clear();
  t.actionMove(50, -30);
  t.render(0, 0, 0);
  EXPECT_EQ(usedIndexes(t), range(8, 17));
  EXPECT_EQ(d.drawn, range(8, 17));
  EXPECT_EQ(d.freed, range(3, 12));
  t.actionRelease(50, -30, 0);

  // Scrolling back up a little prepends in descending order.
  d.drawn.clear();
  t.actionPress(50, 50, 0);
  t.actionMove(50, 70);
  t.render(0, 0, 0);
  EXPECT_EQ(usedIndexes(t), range(6, 15));
  EXPECT_EQ(d.drawn, (std::vector<int>{7, 6}));
}

TEST_F(QVTableViewTest, PoolReusesRecordsOfExactlyTheSameSize) {
  d.heights = {10, 10, 20, 20, 10, 10, 20, 20};
  QVTableView t(100, 30, &d, 1);
  t.render(0, 0, 0);  // rows 0..2 (10 + 10 + 20 > 30 - 1)
  ASSERT_EQ(usedIndexes(t), range(0, 2));
  std::vector<QVTableViewRow*> const first(t.usedRows().begin(), t.usedRows().end());
  t.actionPress(50, 0, 0);  // straight to offset 60: rows 4..6, 10, 10 and 20 high
  t.actionMove(50, -60);
  t.render(0, 0, 0);
  ASSERT_EQ(usedIndexes(t), range(4, 6));
  // The two 10-high records came back for rows 4 and 5, the 20-high one for row 6; nothing new.
  EXPECT_EQ(t.usedRows()[0], first[0]);
  EXPECT_EQ(t.usedRows()[1], first[1]);
  EXPECT_EQ(t.usedRows()[2], first[2]);
  for (auto* r : t.usedRows()) EXPECT_EQ(r->height, d.heights[r->index]);
}

TEST_F(QVTableViewTest, DirtyRowsAndWholeRefresh) {
  d.rows = 20;
  QVTableView t(100, 100, &d, 1);
  t.render(0, 0, 0);
  d.drawn.clear();
  t.markRowAsDirty(1);
  t.markRowAsDirty(15);  // not cached: ignored
  t.render(0, 0, 0);
  EXPECT_EQ(d.drawn, (std::vector<int>{1}));
  auto* texture = static_cast<RecordingTexture*>(t.usedRows()[1]->texture.get());
  EXPECT_EQ(texture->calls.front().rfind("initWithOrRefreshData 1 100 42 1", 0), 0u);
  EXPECT_EQ(std::count_if(texture->calls.begin(), texture->calls.end(),
                          [](auto const& c) { return c.rfind("initWithOrRefreshData", 0) == 0; }),
            2);

  d.drawn.clear();
  t.refreshWholeDisplay();
  t.render(0, 0, 0);
  EXPECT_EQ(d.drawn, range(0, 2));

  // A new size without a change of content width or scale keeps the cache; a wider content
  // repaints everything.
  d.drawn.clear();
  t.changeSize(100, 120, 50, 1);
  t.render(0, 0, 0);
  EXPECT_EQ(d.drawn, std::vector<int>{});
  t.changeSize(100, 120, 300, 1);
  t.render(0, 0, 0);
  EXPECT_EQ(d.drawn, range(0, 2));
  EXPECT_EQ(t.usedRows()[0]->width, 300);
}

TEST_F(QVTableViewTest, DragPastTheTopMovesAtHalfSpeedAndEasesBack) {
  d.rows = 30;
  QVTableView t(100, 200, &d, 1);
  t.render(0, 0, 0);
  t.actionPress(50, 50, 0);
  t.actionMove(50, 60);  // offset 0 is not past the end yet: full speed, to -10
  EXPECT_EQ(t.getVerticalOffset(), -10);
  t.actionMove(50, 80);  // now past the top: half of 20
  EXPECT_EQ(t.getVerticalOffset(), -20);
  // While pressed, nothing springs back.
  t.render(0, 0, 0.1f);
  EXPECT_EQ(t.getVerticalOffset(), -20);
  t.render(0, 0, 0.1f);  // the release is long after the last move: no fling
  t.actionRelease(50, 80, 0);
  t.render(0, 0, 0);  // the target becomes 0; easing starts on the next frame
  double before = t.getVerticalOffset();
  t.render(0, 0, 0);
  EXPECT_DOUBLE_EQ(t.getVerticalOffset(), before + (0 - before) * 0.125);
  settle(t);
  EXPECT_EQ(t.getVerticalOffset(), 0);  // snapped within one pixel, not creeping

  // Past the bottom the same holds towards the largest offset.
  double const max = 30 * 42 - 200;
  t.actionScrollV(5000);
  settle(t);  // the scroller lets it run to data - 1; the spring brings it back
  EXPECT_EQ(t.getVerticalOffset(), max);
  t.actionPress(50, 50, 0);
  t.actionMove(50, 40);
  EXPECT_EQ(t.getVerticalOffset(), max + 10);
  t.actionMove(50, 20);
  EXPECT_EQ(t.getVerticalOffset(), max + 20);
}

TEST_F(QVTableViewTest, FlingOfTenPixelsInTenMillisecondsMoves125) {
  d.rows = 100;
  QVTableView t(100, 200, &d, 1);
  t.render(0, 0, 0);
  t.actionScrollV(400);
  settle(t);
  t.actionPress(50, 100, 0);
  t.render(0, 0, 0.01f);
  t.actionMove(50, 90);
  t.render(0, 0, 0.01f);
  t.actionMove(50, 80);
  double const now = t.getVerticalOffset();
  EXPECT_EQ(now, 420);
  t.actionRelease(50, 80, 0);
  EXPECT_NEAR(t.getTargetOffset(), now + 125, 1e-3);

  // A release 0.05 s after the last move is no fling.
  t.actionPress(50, 100, 0);
  t.render(0, 0, 0.01f);
  t.actionMove(50, 90);
  t.render(0, 0, 0.05f);
  double const target = t.getTargetOffset();
  t.actionRelease(50, 90, 0);
  EXPECT_EQ(t.getTargetOffset(), target);
}

TEST_F(QVTableViewTest, ClickAndSwipeThresholds) {
  d.rows = 10;
  QVTableView t(300, 200, &d, 1);
  t.render(0, 0, 0);
  struct Case {
    float dx, dy;
    bool click, swipe;
  } const cases[] = {
      {0, 0, true, false},  {1, 1, true, false},    {2, 1, false, false}, {0, 3, false, false},
      {65, 7, false, true}, {64, 0, false, false}, {65, 8, false, false}, {-70, 2, false, true},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
    d.clicked.clear();
    d.swiped.clear();
    t.actionPress(100, 50, 0);
    if (c.dx != 0 || c.dy != 0) t.actionMove(100 + c.dx, 50 + c.dy);
    t.actionRelease(100 + c.dx, 50 + c.dy, 0);
    EXPECT_EQ(!d.clicked.empty(), c.click);
    EXPECT_EQ(!d.swiped.empty(), c.swipe);
    t.actionScrollV(-t.getVerticalOffset());
    settle(t);
  }
  // A click reports the row and the y inside it; a release outside the table is no click.
  d.clicked.clear();
  t.actionPress(10, 50, 0);
  t.actionRelease(10, 50, 0);
  EXPECT_EQ(d.clicked, (std::vector<int>{1}));
  EXPECT_EQ(d.clickY, 8);
  d.clicked.clear();
  t.actionPress(10, 50, 0);
  t.actionRelease(10, 250, 0);
  EXPECT_TRUE(d.clicked.empty());
}

TEST_F(QVTableViewTest, MakeRowVisible) {
  d.rows = 100;
  QVTableView t(100, 200, &d, 1);
  t.render(0, 0, 0);
  struct Case {
    char const* name;
    double offsetBefore;
    int row;
    double offsetAfter;
  } const cases[] = {
      {"above the top", 420, 3, 126},
      {"partly above", 130, 3, 126},
      {"below the bottom", 0, 10, 11 * 42 + 1 - 200},
      {"already visible", 84, 4, 84},
      {"first and last rows fully in", 0, 3, 0},
      {"out of range", 84, 100, 84},
      {"negative", 84, -1, 84},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    t.actionScrollV(c.offsetBefore - t.getVerticalOffset());
    settle(t);
    ASSERT_EQ(t.getVerticalOffset(), c.offsetBefore);
    t.makeRowVisible(c.row);
    EXPECT_EQ(t.getVerticalOffset(), c.offsetAfter);
    EXPECT_EQ(t.getTargetOffset(), c.offsetAfter);
  }
}

TEST_F(QVTableViewTest, BarsFadeInAndOutTwicePerFrameWithBothBars) {
  d.rows = 100;
  QVTableView t(100, 200, &d, 1);
  t.changeSize(100, 200, 400, 1);  // wider content: both bars are shown
  t.render(0, 0, 0);
  EXPECT_EQ(t.getBarOpacity(), 0);
  t.actionEnter();
  t.render(0, 0, 0.05f);
  EXPECT_NEAR(t.getBarOpacity(), 2 * 6 * 0.05f, 1e-6);
  t.render(0, 0, 0.1f);
  EXPECT_EQ(t.getBarOpacity(), 1);
  // At full opacity the bar is drawn as it is; below it with the opacity as alpha.
  auto* bar = static_cast<RecordingTexture*>(t.verticalBarTexture());
  EXPECT_EQ(bar->calls.back().rfind("drawRectInRect 0 0 16 200 84 0", 0), 0u);
  t.actionLeave();
  t.render(0, 0, 0.05f);
  EXPECT_NEAR(t.getBarOpacity(), 1 - 2 * 8 * 0.05f, 1e-6);
  EXPECT_EQ(bar->calls.back().rfind("drawRect 0 0 16 200 84 0 1 1 1 0 0.6", 0), 0u);
  t.render(0, 0, 0.1f);
  EXPECT_EQ(t.getBarOpacity(), 0);

  // With one bar the step is applied once.
  QVTableView one(100, 200, &d, 1);
  one.actionEnter();
  one.render(0, 0, 0.05f);
  EXPECT_NEAR(one.getBarOpacity(), 6 * 0.05f, 1e-6);
  EXPECT_EQ(one.horizontalBarTexture(), nullptr);
}

TEST_F(QVTableViewTest, ArtworkForARowGoneIsDroppedAndFreed) {
  d.rows = 100;
  QVTableView t(100, 200, &d, 1);
  t.render(0, 0, 0);
  t.usedRows()[2]->artworkKey = "/music/a.mp3";
  t.usedRows()[2]->artworkState = QVTableViewRow::kArtworkRequested;
  // Wrong key, a row not shown: nothing taken. The pixels are freed each time (the leak
  // checker of the sanitizer build holds us to that).
  t.updateArtworkForRow(2, "/music/b.mp3", new unsigned char[64 * 64 * 4], 64, 64, true);
  t.updateArtworkForRow(50, "/music/a.mp3", new unsigned char[64 * 64 * 4], 64, 64, true);
  EXPECT_EQ(t.usedRows()[2]->artworkTexture, nullptr);
  t.updateArtworkForRow(2, "/music/a.mp3", new unsigned char[64 * 64 * 3], 64, 64, false);
  ASSERT_NE(t.usedRows()[2]->artworkTexture, nullptr);
  EXPECT_EQ(t.usedRows()[2]->artworkState, QVTableViewRow::kArtworkFilled);
  EXPECT_EQ(t.usedRows()[2]->artworkTexture->pixelFormat, kPixelFormatBGR);
  // The picture is drawn as a square of the row's height at the row's left edge.
  t.render(0, 0, 0);
  auto* art = static_cast<RecordingTexture*>(t.usedRows()[2]->artworkTexture.get());
  ASSERT_FALSE(art->calls.empty());
  EXPECT_EQ(art->calls.back(), "drawRectInRect 0 0 64 64 0 84 42 42 1 0");
}

TEST_F(QVTableViewTest, EmptyTableCachesAndDrawsNothing) {
  QVTableView t(100, 200, &d, 1);
  t.actionEnter();
  t.render(0, 0, 0.1f);
  t.render(0, 0, 0.1f);
  EXPECT_TRUE(t.usedRows().empty());
  EXPECT_TRUE(d.drawn.empty());
  EXPECT_EQ(t.verticalBarTexture(), nullptr);
  EXPECT_EQ(t.horizontalBarTexture(), nullptr);
  EXPECT_EQ(t.getScrollPosition(), 0);
  t.actionPress(10, 10, 0);
  t.actionRelease(10, 10, 0);
  EXPECT_TRUE(d.clicked.empty());
  t.makeRowVisible(0);
  EXPECT_EQ(t.getVerticalOffset(), 0);
}

TEST_F(QVTableViewTest, RowsDrawnAtTheirPlacesWithTheFirstCut) {
  d.rows = 10;
  QVTableView t(100, 100, &d, 1);
  t.actionScrollV(10);
  settle(t);
  auto call = [&](int i) { return static_cast<RecordingTexture*>(t.usedRows()[i]->texture.get())->calls.back(); };
  ASSERT_EQ(usedIndexes(t), range(0, 2));
  EXPECT_EQ(call(0), "drawRectInRect 0 10 100 32 0 0 -1 -1 1 0");
  EXPECT_EQ(call(1), "drawRectInRect 0 0 100 42 0 32 -1 -1 1 0");
  EXPECT_EQ(call(2), "drawRectInRect 0 0 100 26 0 74 -1 -1 1 0");
}

}  // namespace
