/*
 * Checks the hint box that the node manager shows when the pointer enters a node: its text, its
 * place within the skin, how long it stays and what it draws. Most tests go through the manager's
 * mouse routing, with one node covering the whole skin as the target. Frame times passed to
 * render() count towards hiding the hint. The drawing test installs recording textures and also
 * reads the pixels of the box.
 */
#include "gui_nodes/QVNodeHint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gui/QVDrawContext.h"
#include "gui_nodes/QVNodeManager.h"
#include "gui_nodes/QVSpriteDraw.h"
#include "tests/gui_nodes/RecordingNode.h"
#include "tests/support/gl/RecordingTexture.h"

namespace {

// A 400 x 300 skin with one node covering it all, whose hint is shown wherever it is entered.
class QVNodeHintTest : public testing::Test {
 protected:
  QVNodeHintTest() {
    manager.setInputRoot(node);
    manager.setHintNode(hint);
    manager.setSkinSize(400, 300);
    node->shown = 1;
    node->width = 400;
    node->height = 300;
    node->hint = "Loop";
    node->shortcutsHint = "Shortcuts: L";
  }
  // Enters the node afresh at (x, y).
  void enterAt(float x, float y) {
    // The pointer leaves first, so the move that follows counts as a new entry. Without this, a
    // second move within the same node would be no entry at all.
    manager.actionRouteMouse(QVNodeManager::kWindowLeft, -1, -1, -1, 0, 0, 0);
    manager.actionRouteMouse(kNodeCursorMoves, x, y, -1, 0, 0, 0);
  }

  // The manager is declared first because both nodes are built with its address; the constructor
  // body then links them to it.
  QVNodeManager manager;
  RecordingNode* node = new RecordingNode(&manager, nullptr);
  QVNodeHint* hint = new QVNodeHint(&manager, 1.0f);
};

}  // namespace

TEST_F(QVNodeHintTest, ShowsHintAndShortcutsBelowTheCursorKeptInsideTheSkin) {
  enterAt(100, 100);
  ASSERT_EQ(hint->shown, 1);
  EXPECT_EQ(hint->getHint(), QVString("Loop\n\nShortcuts: L"));
  // Taken once for all cases, as the text and therefore the size of the box stays the same.
  float const w = hint->width;
  float const h = hint->height;
  EXPECT_GT(w, 12);
  EXPECT_GT(h, 2 * 8) << "two lines of text and the insets";
  struct Case {
    char const* what;
    float x, y;
    float hintX, hintY;
  };
  // The box goes at the cursor's x and 8 pixels below its y, then is held 4 pixels inside the
  // skin. At (1, 0) the x of 1 is raised to 4, while 0 + 8 = 8 is already far enough in.
  Case const cases[] = {
      {"middle", 100, 100, 100, 108},
      {"right edge", 399, 100, 400 - w - 4, 108},
      {"bottom edge", 100, 299, 100, 300 - h - 4},
      {"left edge", 1, 0, 4, 8},
      {"bottom right corner", 399, 299, 400 - w - 4, 300 - h - 4},
  };
  for (Case const& c : cases) {
    enterAt(c.x, c.y);
    EXPECT_EQ(hint->shown, 1) << c.what;
    EXPECT_FLOAT_EQ(hint->posX, c.hintX) << c.what;
    EXPECT_FLOAT_EQ(hint->posY, c.hintY) << c.what;
  }
  // The cursor is never above the skin when routed; a direct call still keeps the gap.
  manager.showHint(node, -30, -20);
  EXPECT_FLOAT_EQ(hint->posX, 4);
  EXPECT_FLOAT_EQ(hint->posY, 4);
}

TEST_F(QVNodeHintTest, HintWithoutShortcutsIsTheHintAloneAndNoHintHidesIt) {
  // With no shortcuts the blank line between the two parts goes away too.
  node->shortcutsHint = "";
  enterAt(50, 50);
  EXPECT_EQ(hint->getHint(), QVString("Loop"));
  node->hint = "";
  enterAt(50, 50);
  EXPECT_EQ(hint->shown, 0);
}

TEST_F(QVNodeHintTest, HidesAfterThreeSecondsAndShowsAgainOnReentry) {
  enterAt(50, 50);
  hint->render(1.5);
  hint->render(1.4);
  EXPECT_EQ(hint->shown, 1) << "2.9 s";
  hint->render(0.2);
  EXPECT_EQ(hint->shown, 0) << "3.1 s";
  // A long frame while the hint is hidden must not bring it back or disturb the next showing.
  hint->render(5.0);
  EXPECT_EQ(hint->shown, 0);
  enterAt(50, 50);
  EXPECT_EQ(hint->shown, 1) << "same node, same text";
  hint->render(2.9);
  EXPECT_EQ(hint->shown, 1) << "the new showing counts from 0";
  hint->render(0.2);
  EXPECT_EQ(hint->shown, 0);
}

TEST_F(QVNodeHintTest, LeavingTheNodeHidesTheHint) {
  enterAt(50, 50);
  // The point at x = 500 lies outside the 400-pixel skin.
  manager.actionRouteMouse(QVNodeManager::kWindowLeft, 500, 50, -1, 0, 0, 0);
  EXPECT_EQ(hint->shown, 0);
}

TEST_F(QVNodeHintTest, ReportsPointerEventsAsHandled) {
  for (int code : {kNodeButtonDown, kNodeCursorMoves}) EXPECT_TRUE(hint->executeAction(code, 0, 0, 0, 0, 0, 0, 0, 0, 0, L' ', 0));
  EXPECT_FALSE(hint->executeAction(kNodeKey, 0, 0, 0, 0, 'a', 0, 0, 0, 0, L' ', 0));
}

TEST_F(QVNodeHintTest, DrawsAnOutlinedDarkBoxWithLightTextOnlyWhenTheTextChanges) {
  RecordingTexture::install();
  // The shared main texture is set up before the first frame and removed at the end, so that later
  // tests don't find a dangling pointer.
  QVDrawNode::mainTexture = QVTexture::createTexture(0, 1.0f);
  enterAt(100, 100);
  hint->render(0.1);
  auto* texture = dynamic_cast<RecordingTexture*>(hint->texture);
  ASSERT_NE(texture, nullptr);
  int const w = static_cast<int>(hint->width);
  int const h = static_cast<int>(hint->height);
  // The first frame uploads the box and then draws it, which makes two calls.
  ASSERT_EQ(texture->calls.size(), 2u);
  EXPECT_EQ(texture->calls[0], "initWithOrRefreshData 1 " + std::to_string(w) + " " + std::to_string(h) + " 1");
  EXPECT_EQ(texture->calls[1], "drawRectInRect 0 0 " + std::to_string(w) + " " + std::to_string(h) + " 100 108 " +
                                   std::to_string(w) + " " + std::to_string(h) + " " +
                                   std::to_string(kBlendPremultipliedAlpha) + " 0")
      << "drawn at its place in skin pixels";

  unsigned char const* rgba = hint->drawContext->getDataAlwaysInRGBA(true);
  // Pixels are four bytes each in rows of w, so channel 0 is red and channel 3 is alpha.
  auto pixel = [&](int x, int y) { return rgba + (y * w + x) * 4; };
  EXPECT_NEAR(pixel(0, 0)[0], 89, 3) << "grey outline";
  EXPECT_NEAR(pixel(0, 0)[3], 255, 3);
  EXPECT_NEAR(pixel(2, h - 2)[0], 0, 3) << "black box below the text";
  EXPECT_NEAR(pixel(2, h - 2)[3], 0xB0, 3);
  int brightest = 0;
  // The scan stays 6 pixels from the sides and 4 from the top and bottom, so the outline can't
  // count as text.
  for (int y = 4; y < h - 4; ++y) {
    for (int x = 6; x < w - 6; ++x) brightest = std::max<int>(brightest, pixel(x, y)[0]);
  }
  EXPECT_GT(brightest, 200) << "white text";

  hint->render(0.1);
  enterAt(100, 100);
  hint->render(0.1);
  // Two more frames of the same text add one draw each, 2 + 2 = 4, even with a new entry between
  // them. The changed text then adds an upload and a draw.
  EXPECT_EQ(texture->calls.size(), 4u) << "the same text is drawn again, not redrawn";
  node->hint = "Loop in";
  enterAt(100, 100);
  hint->render(0.1);
  EXPECT_EQ(texture->calls.size(), 6u) << "a new text is redrawn";
  delete QVDrawNode::mainTexture;
  QVDrawNode::mainTexture = nullptr;
}
