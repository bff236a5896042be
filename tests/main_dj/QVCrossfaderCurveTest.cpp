// The crossfader's curve editor of our default skin: its curves read as the mixer's start
// point, a drag there sets the curve knob and the setting, and the editor shows the shape of a
// start point.
#include "main_dj/actions/QVCrossfaderCurve.h"

#include <gtest/gtest.h>

#include "gui/QVPreferences.h"
#include "gui_nodes/QVNodeCFCurve.h"
#include "gui_nodes/QVNodeSliderKnob.h"
#include "tests/main_dj/ActionRig.h"

namespace {

TEST(crossfaderCurveTest, AShapeReadsBackAsItsStartPoint) {
  for (int start : {0, 1, 25, 50, 73, 99, 100}) {
    TQVCrossfaderCurveShape const shape = crossfaderCurveShape(start);
    ASSERT_EQ(shape.left.size(), 4u);
    EXPECT_TRUE(shape.left.front().fixed && shape.left.back().fixed);
    EXPECT_EQ(crossfaderCurveStart(shape.left, shape.right), start) << start;
  }
  // Out of range: clamped to the mixer's soft and hard ends.
  EXPECT_EQ(crossfaderCurveStart(crossfaderCurveShape(-5).left, crossfaderCurveShape(-5).right), 0);
  EXPECT_EQ(crossfaderCurveStart(crossfaderCurveShape(120).left, crossfaderCurveShape(120).right), 100);
}

TEST(crossfaderCurveTest, TheEditorsOwnCurvesAreTheMixersStartAndFixedCurvesGiveNone) {
  // The editor's first curves: deck A falls from 0.4, deck B is full from 0.6.
  QVNodeManager manager;
  QVNodeCFCurve editor(&manager, nullptr, 1.0f, 632, -1, -1);
  EXPECT_EQ(crossfaderCurveStart(editor.curve(0), editor.curve(1)), 51);
  std::vector<TCFCurvePoint> const ends = {{0, 0, true}, {1, 1, true}};
  EXPECT_EQ(crossfaderCurveStart(ends, editor.curve(1)), -1);
  // The points a drag moved: deck A's fall and deck B's rise, averaged.
  std::vector<TCFCurvePoint> left = editor.curve(0), right = editor.curve(1);
  left[1].x = 0.7f;
  right[2].x = 0.5f;
  EXPECT_EQ(crossfaderCurveStart(left, right), 76);  // (0.7 + 0.5) / 2 of 127 positions
}

class QVCrossfaderCurveTest : public ActionRig {};

TEST_F(QVCrossfaderCurveTest, DraggingAPointSetsTheCurveKnobAndTheSetting) {
  useSamplerMode(0);  // a settings store
  auto* editor = dynamic_cast<QVNodeCFCurve*>(node("cfcurve"));
  auto* knob = dynamic_cast<QVNodeSliderKnob*>(node("cf_curve"));
  ASSERT_NE(editor, nullptr);
  ASSERT_NE(knob, nullptr);
  // Deck A's fall point at 0.4 of the width, dragged right by a fifth of it.
  float const w = editor->width, h = editor->height;
  TCFCurvePoint const fall = editor->curve(0)[1];
  editor->executeAction(kNodeButtonDown, 0, fall.x * w, fall.y * h, 0, -1, 0, 0, 0, 0, L' ', -1);
  editor->executeAction(kNodeCursorMoves, 0, (fall.x + 0.2f) * w, fall.y * h, 0, -1, 0, 0, 0, 0, L' ', -1);
  editor->executeAction(kNodeButtonUp, 0, (fall.x + 0.2f) * w, fall.y * h, 0, -1, 0, 0, 0, 0, L' ', -1);
  int const expected = crossfaderCurveStart(editor->curve(0), editor->curve(1));
  EXPECT_GT(expected, 51);
  EXPECT_EQ(knob->GetPos(), expected) << "the curve knob shows the dragged curve's start";
  int stored = -1;
  ASSERT_TRUE(preferences_->getValue("CrossfaderCurve", stored));
  EXPECT_EQ(stored, expected);

  // The setting changed elsewhere: the editor takes that start's shape.
  showCrossfaderCurve(10);
  EXPECT_EQ(crossfaderCurveStart(editor->curve(0), editor->curve(1)), 10);
  EXPECT_FLOAT_EQ(editor->curve(0)[1].x, 10.0f / 127.0f);
}

}  // namespace
