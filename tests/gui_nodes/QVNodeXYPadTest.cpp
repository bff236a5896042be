/*
 * Checks a two-axis pad that turns a pointer position into thousandths of the cursor's travel. The
 * fixture lays the pad out once and binds its press, release and move slots to a recorder, and the
 * tests compare reports, cursor position and sprites. A report needs a left press first, and moves
 * count until the release. The last test moves the cursor while other threads draw and read it.
 */
#include "gui_nodes/QVNodeXYPad.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "gui_nodes/QVNodeManager.h"
#include "tests/gui_nodes/ControlHarness.h"

namespace {

// A 216 x 116 pad with a 16 x 16 cursor: 200 x 100 pixels of travel.
class QVNodeXYPadTest : public testing::Test {
 protected:
  QVNodeXYPadTest() {
    applySkin(pad, {{"posx", "40"}, {"posy", "30"}, {"width", "216"}, {"height", "116"}, {"upx", "0"},
                    {"upy", "200"}, {"cursorupx", "300"},
                    {"cursorupy", "0"}, {"cursoroverx", "320"}});
    slots.bindMoves<QVXYPadSlots::kPress, QVXYPadSlots::kRelease, QVXYPadSlots::kMove>(pad);
  }

  QVNodeManager manager;
  QVNodeXYPad pad{&manager, nullptr, 1.0f, 0, -1, 3};
  SlotRecorder slots;
};

// The cursor is centred on the pointer, so half its size comes off first: (108 - 8) / 200 and (58
// - 8) / 100 both give 500. Positions outside are clamped to the travel, so 900 reports 1000 and
// -40 reports 0. The leading value is 1 for a press, -1 for a move and 0 for a release.
TEST_F(QVNodeXYPadTest, PressReleaseAndDragReportThousandthsWithTheCursorInside) {
  struct Step {
    int code;
    float x, y;
    SlotCall reported;
    float cursorX, cursorY;
  } const steps[] = {
      {kNodeButtonDown, 108, 58, {QVXYPadSlots::kPress, {1, 500, 500, 0}}, 100, 50},    // the centre
      {kNodeCursorMoves, 58, 33, {QVXYPadSlots::kMove, {-1, 250, 250, 0}}, 50, 25},
      {kNodeCursorMoves, 900, -40, {QVXYPadSlots::kMove, {-1, 1000, 0, 0}}, 200, 0},   // past the corner
      {kNodeCursorMoves, -5, 500, {QVXYPadSlots::kMove, {-1, 0, 1000, 0}}, 0, 100},
      {kNodeButtonUp, 9, 9, {QVXYPadSlots::kRelease, {0, 5, 10, 0}}, 1, 1},
  };
  for (Step const& step : steps) {
    SCOPED_TRACE(testing::Message() << "event " << step.code << " at " << step.x << ", " << step.y);
    SlotRecorder::calls().clear();
    EXPECT_TRUE(sendEvent(pad, step.code, step.x, step.y));
    EXPECT_EQ(SlotRecorder::calls(), std::vector<SlotCall>{step.reported});
    EXPECT_FLOAT_EQ(pad.cursorX(), step.cursorX);
    EXPECT_FLOAT_EQ(pad.cursorY(), step.cursorY);
  }
}

// These events still count as handled while the pad is visible, although no slot is called. A
// hidden pad refuses even a left press.
TEST_F(QVNodeXYPadTest, RightButtonAndMovesWithoutAHeldButtonReportNothing) {
  EXPECT_TRUE(sendEvent(pad, kNodeButtonDown, 108, 58, 1));
  EXPECT_TRUE(sendEvent(pad, kNodeCursorMoves, 108, 58, 1));
  EXPECT_TRUE(sendEvent(pad, kNodeButtonUp, 108, 58, 1));
  EXPECT_TRUE(sendEvent(pad, kNodeCursorMoves, 50, 50));
  EXPECT_TRUE(SlotRecorder::calls().empty());
  EXPECT_FLOAT_EQ(pad.cursorX(), 0) << "the cursor waits at the top-left";

  pad.show(0, false);
  EXPECT_FALSE(sendEvent(pad, kNodeButtonDown, 108, 58));
  EXPECT_TRUE(SlotRecorder::calls().empty());
}

TEST_F(QVNodeXYPadTest, PadNoLargerThanItsCursorReportsZero) {
  struct Case {
    char const* size;
    // Size 16 leaves no travel and size 10 leaves -6, so a fraction can't be had by dividing. The
    // pad reports 0 for both axes instead.
    float x;
  } const cases[] = {{"16", 0}, {"16", 8}, {"16", 400}, {"10", 400}};
  for (Case const& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " at " << c.x);
    applySkin(pad, {{"width", c.size}, {"height", c.size}});
    SlotRecorder::calls().clear();
    sendEvent(pad, kNodeButtonDown, c.x, c.x);
    EXPECT_EQ(SlotRecorder::calls(), (std::vector<SlotCall>{{QVXYPadSlots::kPress, {1, 0, 0, 0}}}));
    EXPECT_FLOAT_EQ(pad.cursorX(), 0);
    EXPECT_FLOAT_EQ(pad.fractionX, 0);
    // The release ends the hold, so the next size starts with a fresh press.
    sendEvent(pad, kNodeButtonUp, c.x, c.x);
  }
}

TEST_F(QVNodeXYPadTest, CursorSpriteFollowsThePointerAndLightsWhileHeld) {
  RecordedSkin skin;
  pad.render(0.016);
  sendEvent(pad, kNodeButtonDown, 108, 58);
  pad.render(0.016);
  std::vector<DrawCall> const sprites = skin.takeSprites();
  ASSERT_EQ(sprites.size(), 4u);  // background and cursor, twice
  EXPECT_EQ(sprites[1].v, (std::vector<double>{300, 0, 16, 16, 40, 30, 1, 1, 1, 0, 1}));
  // The held sprite is taken from x 320, and the cursor lands at 40 + 100 and 30 + 50.
  EXPECT_EQ(sprites[3].v, (std::vector<double>{320, 0, 16, 16, 140, 80, 1, 1, 1, 0, 1}));
}

// Drags move the cursor while the render thread draws it: a frame takes x and y from the
// same move (on this pad's diagonal they stay in the pad's 2:1 ratio).
TEST_F(QVNodeXYPadTest, CursorMovesWhileAnotherThreadDraws) {
  RecordedSkin skin;
  std::atomic<bool> torn{false};
  {
    FramesOnAnotherThread frames(pad);
    std::thread reader([this, &torn] {
      for (int i = 0; i < 4000; ++i) {
        // Both coordinates come from one call. Reading x and y in two calls could pair values of
        // two different moves and break the ratio by itself.
        QVNodeXYPad::CursorPlace const c = pad.cursor();
        if (c.x != 2 * c.y) torn = true;
      }
    });
    for (int i = 0; i < 4000; ++i) {
      // t runs from 0 to 100, so the cursor goes to (2t, t) without being clamped. These are small
      // whole numbers, which floats hold exactly, so the reader can compare with !=.
      float const t = static_cast<float>(i % 101);
      pad.calculateNewXY(8 + 2 * t, 8 + t);
    }
    reader.join();
  }
  EXPECT_FALSE(torn.load());
}

}  // namespace
