/*
 * Drags points of the two curves with mouse events and checks where they end up, which point a
 * press selects and when the change slot is called. The fixture puts a 200 x 100 control at the
 * origin, so x / 200 and y / 100 turn event positions into curve coordinates. A press selects,
 * moves shift the selected point, and a release ends the selection and reports a change. Further
 * tests count texture uploads and render on another thread during a drag.
 */
#include "gui_nodes/QVNodeCFCurve.h"

#include <gtest/gtest.h>

#include "gui_nodes/QVNodeManager.h"
#include "tests/gui_nodes/ControlHarness.h"
#include "tests/support/LogCapture.h"

namespace {

using Curve = std::vector<TCFCurvePoint>;

// Exact float comparison is intended: an untouched point keeps its very bits, so the smallest
// shift shows up.
bool samePoints(Curve const& a, Curve const& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].fixed != b[i].fixed) return false;
  }
  return true;
}

// 200 x 100: a press selects a free point within (200 + 100) / 20 = 15 pixels. The free points
// start at (80, 0) and (180, 100) on the left curve, (20, 100) and (120, 0) on the right one.
class QVNodeCFCurveTest : public testing::Test {
 protected:
  QVNodeCFCurveTest() {
    applySkin(node, {{"posx", "0"}, {"posy", "0"}, {"width", "200"}, {"height", "100"}});
    slots.bindActions<QVCFCurveSlots::kChange>(node);
  }

  // The release happens where the move ended. Its final argument, 4, turns up as the last value of
  // the recorded slot call.
  void drag(float fromX, float fromY, float toX, float toY) {
    sendEvent(node, kNodeButtonDown, fromX, fromY);
    sendEvent(node, kNodeCursorMoves, toX, toY);
    sendEvent(node, kNodeButtonUp, toX, toY, 0, 4);
  }

  QVNodeManager manager;
  QVNodeCFCurve node{&manager, nullptr, 1.0f, 0, -1, 6};
  SlotRecorder slots;
};

TEST_F(QVNodeCFCurveTest, DragMovesTheChosenPointAndReportsOnRelease) {
  // The press is 5 pixels from the point at (80, 0), and the point moves by the cursor's travel
  // instead of jumping to it: 10 / 200 adds 0.05 to x 0.4, and 20 / 100 adds 0.2 to y 0.
  drag(83, 4, 93, 24);
  EXPECT_FLOAT_EQ(node.curve(0)[1].x, 0.45f);
  EXPECT_FLOAT_EQ(node.curve(0)[1].y, 0.2f);
  EXPECT_EQ(SlotRecorder::calls(), (std::vector<SlotCall>{{QVCFCurveSlots::kChange, {1, 6, 4}}}));
  EXPECT_FALSE(node.hasSelection());
}

TEST_F(QVNodeCFCurveTest, PressAwayFromEveryFreePointChangesNothing) {
  // These are copies, taken before the drags so that later changes to the node can be seen. The
  // press at (95, 0) is exactly 15 pixels away, so the tolerance itself is already too far.
  Curve const left = node.curve(0), right = node.curve(1);
  // The centre, a fixed end point, and just outside the tolerance of (80, 0).
  for (auto [x, y] : {std::pair{100.0f, 50.0f}, {0.0f, 0.0f}, {200.0f, 0.0f}, {95.0f, 0.0f}}) {
    SCOPED_TRACE(testing::Message() << x << ", " << y);
    drag(x, y, x + 30, y + 30);
    EXPECT_TRUE(samePoints(node.curve(0), left));
    EXPECT_TRUE(samePoints(node.curve(1), right));
  }
  EXPECT_TRUE(SlotRecorder::calls().empty());
}

TEST_F(QVNodeCFCurveTest, ReleaseWithoutAMoveCallsNoSlot) {
  sendEvent(node, kNodeButtonDown, 80, 0);
  EXPECT_TRUE(node.hasSelection());
  sendEvent(node, kNodeButtonUp, 80, 0);
  EXPECT_TRUE(SlotRecorder::calls().empty());
  EXPECT_FALSE(node.hasSelection());
}

TEST_F(QVNodeCFCurveTest, PointsStayInsideTheControlAndEndsNeverMove) {
  // This takes the left curve's second free point, index 2, because the fixed start is index 0.
  sendEvent(node, kNodeButtonDown, 180, 100);
  sendEvent(node, kNodeCursorMoves, 900, 700);
  EXPECT_EQ(node.curve(0)[2].x, 1.0f);
  EXPECT_EQ(node.curve(0)[2].y, 1.0f);
  // The point may pass its neighbour at x 0.4 on the way to 0, so the points of a curve need not
  // stay sorted by x.
  sendEvent(node, kNodeCursorMoves, -900, -700);
  EXPECT_EQ(node.curve(0)[2].x, 0.0f);
  EXPECT_EQ(node.curve(0)[2].y, 0.0f);
  sendEvent(node, kNodeButtonUp, -900, -700);
  // The ends are checked on both curves: the left one runs from (0, 0) to (1, 1), the right one
  // from (0, 1) to (1, 0).
  for (int c = 0; c < QVNodeCFCurve::kCurves; ++c) {
    Curve const& curve = node.curve(c);
    EXPECT_EQ(curve.front().x, 0.0f);
    EXPECT_EQ(curve.back().x, 1.0f);
    EXPECT_EQ(curve.front().y, c == 0 ? 0.0f : 1.0f);
    EXPECT_EQ(curve.back().y, c == 0 ? 1.0f : 0.0f);
  }
}

TEST_F(QVNodeCFCurveTest, NearestPointWinsAndTiesGoToTheLeftCurve) {
  drag(80, 0, 110, 0);  // the left curve's first free point now sits at (110, 0), 10 from the right's
  struct Case {
    float x;
    char const* logged;
  } const cases[] = {
      {116, "selectedPoint=1, selectedPointList=1, bestDistance=4.0"},
      {114, "selectedPoint=0, selectedPointList=0, bestDistance=4.0"},
      {115, "selectedPoint=0, selectedPointList=0, bestDistance=5.0"},
  };
  // With free points at x 110 and 120, a press at 116 is 6 and 4 pixels away, at 114 it is 4 and
  // 6, and at 115 both are 5 away. The logged selectedPoint leaves out the fixed start, so
  // curve(0)[1] appears as 0.
  for (Case const& c : cases) {
    SCOPED_TRACE(c.x);
    LogCapture log;
    sendEvent(node, kNodeButtonDown, c.x, 0);
    sendEvent(node, kNodeButtonUp, c.x, 0);
    EXPECT_EQ(log.lines(c.logged), 1) << log.text();
  }
}

TEST_F(QVNodeCFCurveTest, CurvesAreDrawnOnlyWhenChanged) {
  RecordedSkin skin;
  node.render(0.016);
  node.render(0.016);
  EXPECT_EQ(drawCalls(node.texture, "initWithOrRefreshData").size(), 1u);
  drag(80, 0, 90, 10);
  node.render(0.016);
  EXPECT_EQ(drawCalls(node.texture, "initWithOrRefreshData").size(), 2u);
  // The finished texture is still drawn in each of the three frames; what the second frame saves
  // is the upload.
  EXPECT_EQ(drawCalls(node.texture, "drawRectInRect").size(), 3u);
}

// Points are dragged on the main thread while the render thread redraws the curves from them.
TEST_F(QVNodeCFCurveTest, PointsAreDraggedWhileAnotherThreadDraws) {
  RecordedSkin skin;
  {
    // The inner block destroys frames before the points and the slot calls are read.
    FramesOnAnotherThread frames(node);
    sendEvent(node, kNodeButtonDown, 80, 0);
    // The positions alternate between 80 and 81 and end on 81, since the last i is 1999. The
    // release at 80 does not pull the point back, so x ends at 81 / 200 = 0.405.
    for (int i = 0; i < 2000; ++i) sendEvent(node, kNodeCursorMoves, 80.0f + static_cast<float>(i % 2), 0);
    sendEvent(node, kNodeButtonUp, 80, 0, 0, 4);
  }
  EXPECT_NEAR(node.curve(0)[1].x, 0.405f, 1e-4) << "the moves add up to one pixel right";
  EXPECT_EQ(SlotRecorder::calls().size(), 1u);
}

}  // namespace
