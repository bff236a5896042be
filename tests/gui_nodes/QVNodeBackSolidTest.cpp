/*
 * Checks the solid-colour background node in two ways. The first test renders it with several
 * corner radii, reads the alpha of single canvas pixels and compares the rectangle handed to the
 * texture. The second sends mouse events to a hidden node and compares the slot calls they cause.
 */
#include "gui_nodes/QVNodeBackSolid.h"

#include <gtest/gtest.h>

#include "gui/QVDrawContext.h"
#include "gui_nodes/QVNodeManager.h"
#include "tests/gui_nodes/ControlHarness.h"

namespace {

using namespace QVBackSolidSlots;

// The alpha of a canvas pixel (B, G, R, A bytes).
int alphaAt(QVDrawContext* canvas, int x, int y) {
  return canvas->getDataAlwaysInRGBA(false)[(y * canvas->getWidth() + x) * 4 + 3];
}

TEST(QVNodeBackSolidTest, CornersAreSquareUpToRadiusOneAndRoundAbove) {
  RecordedSkin skin;
  QVNodeManager manager;
  QVNodeBackSolid node{&manager, nullptr, 1.0f, 0, -1, -1};
  struct Case {
    char const* radius;
    bool roundCorners;
  } const cases[] = {{"0", false}, {"1", false}, {"6", true}};
  for (Case const& c : cases) {
    SCOPED_TRACE(c.radius);
    // The same node takes a new skin each round, so render has to redraw the canvas for the new
    // radius.
    applySkin(node, {{"posx", "5"}, {"posy", "6"}, {"width", "40"}, {"height", "20"}, {"color", "#FF0000"},
                     {"roundrectradius", c.radius}});
    node.render(0.016);
    ASSERT_NE(node.drawContext, nullptr);
    // The pixel one in from each corner: inside a square, outside a 6-pixel rounding.
    for (auto [x, y] : {std::pair{1, 1}, {38, 1}, {1, 18}, {38, 18}}) {
      // An alpha of 128 separates mostly covered from mostly clear. With radius 6 the arc is
      // centred at 6, 6, and the middle of pixel 1, 1 lies about 4.5 x 1.41 = 6.4 away, just
      // outside it.
      EXPECT_EQ(alphaAt(node.drawContext, x, y) < 128, c.roundCorners) << "corner " << x << ", " << y;
    }
    EXPECT_EQ(alphaAt(node.drawContext, 20, 10), 255);
    EXPECT_EQ(alphaAt(node.drawContext, 20, 1), 255) << "edge middle";
    std::vector<DrawCall> const shown = drawCalls(node.texture, "drawRectInRect");
    ASSERT_FALSE(shown.empty());
    // Only the latest draw counts: the whole 40 x 20 canvas goes unscaled to 5, 6.
    EXPECT_EQ(shown.back().v, (std::vector<double>{0, 0, 40, 20, 5, 6, 40, 20, 2, 0}));
  }
}

TEST(QVNodeBackSolidTest, ReportsButtonsAndMovesEvenWhenHidden) {
  QVNodeManager manager;
  QVNodeBackSolid node{&manager, nullptr, 1.0f, 0, 1, 9};
  SlotRecorder slots;
  slots.bindActions<kLeftDown, kLeftUp, kRightDown, kRightUp>(node);
  slots.bindMoves<kMove>(node);
  // Hidden from here on; the events are still accepted and reported.
  node.show(0, false);
  EXPECT_TRUE(sendEvent(node, kNodeButtonDown, 1, 1, 0));
  EXPECT_TRUE(sendEvent(node, kNodeButtonUp, 1, 1, 0));
  EXPECT_TRUE(sendEvent(node, kNodeButtonDown, 1, 1, 1));
  EXPECT_TRUE(sendEvent(node, kNodeButtonUp, 1, 1, 1));
  EXPECT_TRUE(sendEvent(node, kNodeButtonDown, 1, 1, 2));  // middle: nothing
  EXPECT_TRUE(sendEvent(node, kNodeCursorMoves, 12.7f, 3.2f, -1));
  EXPECT_FALSE(sendEvent(node, kNodeWheelVertical, 1, 1));
  // The middle button is accepted but leaves no entry. The move arrives as 12, 3, cut down from
  // 12.7 and 3.2.
  EXPECT_EQ(SlotRecorder::calls(), (std::vector<SlotCall>{{kLeftDown, {-1, 9, 1}},
                                                          {kLeftUp, {-1, 9, 1}},
                                                          {kRightDown, {-1, 9, 1}},
                                                          {kRightUp, {-1, 9, 1}},
                                                          {kMove, {-1, 12, 3, -1}}}));
}

}  // namespace
