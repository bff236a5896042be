/*
 * Drives the slider and knob control with events and setter calls, then checks the value it ends
 * at and which slots were called with which numbers. Each node comes from make(), which lays it
 * out from attributes and attaches a recorder; event() feeds it one action and calls() returns
 * what was recorded. Many rules sit in one table, and its rows that first prepare a value clear
 * the recorder, so that they list just the calls that follow. The later tests cover MIDI notes,
 * rotation limits, thumbs without room to move and the overview peaks.
 */
#include "gui_nodes/QVNodeSliderKnob.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

#include "common/QVParameterList.h"
#include "gui_nodes/QVNodeManager.h"
#include "tests/gui_nodes/RecordingSlots.h"

namespace {

using KnobAttributes = std::initializer_list<std::pair<char const*, char const*>>;
// SetPos() with false as its last argument reaches the change slot alone; with true it calls the
// change slot first and then the notify slot.
constexpr int kChange = QVSliderSlots::kValueChanged;
constexpr int kNotify = QVSliderSlots::kUserChanged;

CQVParameterList knobAttributesOf(KnobAttributes attributes) {
  CQVParameterList list;
  for (auto const& [name, value] : attributes) list.Add(name, value);
  return list;
}

// A 100 x 20 horizontal slider 0..100 with a 20-pixel thumb (a track of 80 pixels).
KnobAttributes const kSlider = {{"width", "100"}, {"height", "20"}, {"cursorwidth", "20"}, {"cursorheight", "20"}};
// Higher than wide, which makes the slider vertical; the track is again 100 - 20 = 80 pixels, now
// along y.
KnobAttributes const kVertical = {{"width", "20"}, {"height", "100"}, {"cursorwidth", "20"}, {"cursorheight", "20"}};
KnobAttributes const kKnob = {{"width", "40"}, {"height", "40"}, {"isknob", "yes"}};

class QVNodeSliderKnobTest : public ::testing::Test {
 protected:
  QVNodeSliderKnob& make(KnobAttributes attributes) {
    auto* node = new QVNodeSliderKnob(&manager, nullptr, 1.0f, 0, 1, 7);
    CQVParameterList list = knobAttributesOf(attributes);
    node->refreshCoordinates(&list);
    recordAllSlots(*node);
    return *node;
  }
  // For MIDI, value carries the status byte and data the controller value or velocity; for
  // shortcuts, key is the slot number. The closing 3 differs from the deck number 1, so a test can
  // tell which of the two a slot received.
  static bool event(QVNodeSliderKnob& node, int code, float x = 0, float y = 0, int button = 0, int value = 0,
                    int key = -1, int data = 0) {
    return node.executeAction(code, value, x, y, button, key, 0, 0, 0, data, L' ', 3);
  }
  static std::vector<RecordedSlotCall> calls() { return recordedSlotCalls(); }

  QVNodeManager manager;
};

// act runs on a fresh node, and afterwards only the recorded calls and the outside position from
// GetPos() are compared, so checks of inside state belong in act.
struct Case {
  char const* what;
  KnobAttributes attributes;
  std::function<void(QVNodeSliderKnob&)> act;
  std::vector<RecordedSlotCall> expectedCalls;
  int expectedPos;
};

TEST_F(QVNodeSliderKnobTest, ValueRules) {
  auto const press = [](QVNodeSliderKnob& n, float x, float y, int button) {
    // The held flag is set before the event because the node reads it: SetPos(), for one, is
    // ignored on a slider while pressed[0] is 1.
    n.pressed[button] = 1;
    event(n, kNodeButtonDown, x, y, button);
  };
  auto const release = [](QVNodeSliderKnob& n, int button) {
    n.pressed[button] = 0;
    event(n, kNodeButtonUp, 0, 0, button);
  };
  Case const cases[] = {
      {"min = max calls no slot", kSlider,
       [](auto& n) {
         // A range of one value leaves nothing to set: 10 is not taken, the position reads 40, and
         // even a request to notify calls no slot.
         n.min = n.max = 40;
         n.FSetPosition(10, true);
       },
       {}, 40},
      {"reversed slider mirrors inside, slots see the outside", {{"width", "100"}, {"height", "20"}, {"reversed", "yes"}},
       [](auto& n) {
         // The value is stored mirrored, min + max - position: 0 + 100 - 30 = 70. A slider mirrors
         // it back for GetPos() and both slots, while the knob in the next row hands the 70 to its
         // change slot.
         n.SetPos(30, true);
         EXPECT_EQ(n.value, 70);
       },
       {{kChange, 30}, {kNotify, 30}}, 30},
      {"reversed knob: the change slot gets the inside value", {{"isknob", "yes"}, {"reversed", "yes"}},
       [](auto& n) { n.SetPos(30, true); }, {{kChange, 70}, {kNotify, 30}}, 30},
      {"SetPos is ignored while the left button holds a slider", kSlider,
       [](auto& n) {
         n.pressed[0] = 1;
         n.SetPos(60, true);
       },
       {}, 0},
      {"double-click resets to 0 and notifies", kSlider,
       [](auto& n) {
         n.SetPos(70, false);
         recordedSlotCalls().clear();
         n.pressed[0] = 1;  // the reset wins over the held button
         event(n, kNodeDoubleClick);
       },
       {{kChange, 0}, {kNotify, 0}}, 0},
      {"CC 64 on -100..100 centres exactly", kSlider,
       [](auto& n) {
         // Starting at 50 makes the jump to the centre visible. Plain scaling gives 64 / 127 * 200
         // - 100 = 0.79, which would round to 1, yet the result has to be exactly 0.
         n.setMinMaxPos(-100, 100, 50, false);
         recordedSlotCalls().clear();
         event(n, kNodeMidi, 0, 0, 0, 0xB0, -1, 64);
       },
       {{kChange, 0}, {kNotify, 0}}, 0},
      {"CC 64 on 0..100 gives 50", kSlider, [](auto& n) { event(n, kNodeMidi, 0, 0, 0, 0xB0, -1, 64); },
       {{kChange, 50}, {kNotify, 50}}, 50},
      {"pitch bend 127 reaches the maximum", kSlider, [](auto& n) { event(n, kNodeMidi, 0, 0, 0, 0xE0, -1, 127); },
       {{kChange, 100}, {kNotify, 100}}, 100},
      {"shortcut slot 1 steps up", kSlider,
       [](auto& n) {
         n.SetPos(50, false);
         recordedSlotCalls().clear();
         event(n, kNodeShortcut, 0, 0, 0, 0, 1);
       },
       {{kChange, 55}, {kNotify, 55}}, 55},
      {"shortcut slot 0 steps down", kSlider,
       [](auto& n) {
         n.SetPos(50, false);
         recordedSlotCalls().clear();
         event(n, kNodeShortcut, 0, 0, 0, 0, 0);
       },
       {{kChange, 45}, {kNotify, 45}}, 45},
      {"right-press preview returns to the saved value", kSlider,
       [&](auto& n) {
         n.SetPos(80, false);
         press(n, 10, 5, 1);  // thumb to the start: value 0
         // Half the thumb lies left of the pointer, so (26 - 10) / 80 of the track gives 20. The
         // value is temporary: the release puts the 80 from before the press back through both
         // slots.
         event(n, kNodeCursorMoves, 26, 5);
         EXPECT_EQ(n.GetPos(), 20);
         recordedSlotCalls().clear();
         release(n, 1);
       },
       {{kChange, 80}, {kNotify, 80}}, 80},
      {"left press outside the thumb centres it under the pointer", kSlider,
       [&](auto& n) { press(n, 50, 5, 0); }, {{kChange, 50}, {kNotify, 50}}, 50},
      {"left release reports the value", kSlider,
       [&](auto& n) {
         n.SetPos(30, false);
         recordedSlotCalls().clear();
         release(n, 0);
       },
       {{QVSliderSlots::kRelease, 30}}, 30},
      {"vertical slider: the top is the maximum", kVertical,
       [&](auto& n) {
         // y = 10 less half the thumb is offset 0, and on a vertical slider the value falls as the
         // offset grows, so this is 100.
         press(n, 5, 10, 0);
         EXPECT_EQ(n.thumbOffset, 0);
       },
       {{kChange, 100}, {kNotify, 100}}, 100},
      {"vertical slider: SetPos places the minimum at the bottom", kVertical,
       [](auto& n) {
         // The node already stands at 0, yet the change slot is called: the setter does not skip
         // an unchanged value.
         n.SetPos(0, false);
         EXPECT_EQ(n.thumbOffset, 80);
       },
       {{kChange, 0}}, 0},
      {"knob drag: 2 degrees a pixel right or up", kKnob,
       [&](auto& n) {
         press(n, 20, 20, 0);
         // The drag adds up in degrees and only the reported value is rounded: 20 of 270 degrees
         // is 7.4 %, so 7, and 40 is 14.8 %, so 15. Adding to the rounded 7 would give 14.
         event(n, kNodeCursorMoves, 30, 20);  // +20 degrees
         event(n, kNodeCursorMoves, 30, 10);  // +20 more up
         EXPECT_DOUBLE_EQ(n.angle, 40);
       },
       {{kChange, 7}, {kNotify, 7}, {kChange, 15}, {kNotify, 15}}, 15},
      {"knob drag reports the inside value of a reversed knob to both slots",
       {{"width", "40"}, {"height", "40"}, {"isknob", "yes"}, {"reversed", "yes"}},
       [&](auto& n) {
         n.SetPos(100, false);  // inside 0, angle 0
         recordedSlotCalls().clear();
         press(n, 0, 0, 0);
         // Both slots get the inside 20 while GetPos() mirrors it to 100 - 20 = 80. SetPos() on a
         // reversed knob differs, as it sends the outside value to the notify slot.
         event(n, kNodeCursorMoves, 27, 0);  // 54 degrees = 20 %
       },
       {{kChange, 20}, {kNotify, 20}}, 80},
      {"knob right press resets to 0", kKnob,
       [&](auto& n) {
         n.SetPos(60, false);
         recordedSlotCalls().clear();
         // On a knob the right press resets at once and for good, unlike the slider's preview,
         // which ends with the release.
         press(n, 0, 0, 1);
       },
       {{kChange, 0}, {kNotify, 0}}, 0},
      {"SetMax below the value pulls it down", kSlider,
       [](auto& n) {
         n.SetPos(80, false);
         recordedSlotCalls().clear();
         n.SetMax(50);
       },
       {{kChange, 50}}, 50},
      {"SetMin on a reversed slider keeps the inside value",
       {{"width", "100"}, {"height", "20"}, {"reversed", "yes"}},
       [](auto& n) {
         n.SetPos(30, false);
         recordedSlotCalls().clear();
         // The inside 70 still fits 20..100 and stays, but its mirror image moves with the range:
         // 20 + 100 - 70 = 50 instead of 30. The change slot gets this new outside value.
         n.SetMin(20);
         EXPECT_EQ(n.value, 70);
       },
       {{kChange, 50}}, 50},
      {"button emulation sends presses to the button slots", kSlider,
       [&](auto& n) {
         // From here on pointer events leave the value alone: a press at x = 50 would otherwise
         // set 50, but the position stays 0 and the button slots get -1.
         n.setEmulateButton(true);
         press(n, 50, 5, 0);
         release(n, 0);
         press(n, 50, 5, 1);
         release(n, 1);
         event(n, kNodeDoubleClick);
       },
       {{QVSliderSlots::kLeftDown, -1},
        {QVSliderSlots::kLeftUp, -1},
        {QVSliderSlots::kRightDown, -1},
        {QVSliderSlots::kRightUp, -1},
        {QVSliderSlots::kDoubleClick, -1}},
       0},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    // The rows share one manager, but each has its own node, so no held button, range or value
    // carries over.
    QVNodeSliderKnob& node = make(c.attributes);
    c.act(node);
    EXPECT_EQ(calls(), c.expectedCalls);
    EXPECT_EQ(node.GetPos(), c.expectedPos);
  }
}

TEST_F(QVNodeSliderKnobTest, NoteOnCyclesThroughTheRange) {
  struct Range {
    int min, max;
    std::vector<int> steps;  // values after each note on, from 0
  };
  // A note on jumps between fixed stops. On 0..127 these are the two ends; on -100..100 the centre
  // is a stop as well, giving 100, -100, 0, 100.
  Range const ranges[] = {{0, 127, {127, 0, 127}}, {-100, 100, {100, -100, 0, 100}}};
  for (Range const& range : ranges) {
    QVNodeSliderKnob& node = make(kSlider);
    node.setMinMaxPos(range.min, range.max, 0, false);
    std::vector<int> seen;
    for (size_t i = 0; i < range.steps.size(); ++i) {
      EXPECT_TRUE(event(node, kNodeMidi, 0, 0, 0, 0x90, -1, 100));
      seen.push_back(node.GetPos());
    }
    EXPECT_EQ(seen, range.steps) << range.min << ".." << range.max;
    // A note on with velocity 0 is a note off: nothing moves.
    int const before = node.GetPos();
    event(node, kNodeMidi, 0, 0, 0, 0x90, -1, 0);
    EXPECT_EQ(node.GetPos(), before);
  }
  QVNodeSliderKnob& crossfader = make(kSlider);
  // The jump goes to the end further away: 63 is 63 steps from the minimum and 64 from the
  // maximum. Velocity 1 is already enough for a note on.
  crossfader.setMinMaxPos(0, 127, 63, false);
  event(crossfader, kNodeMidi, 0, 0, 0, 0x90, -1, 1);
  EXPECT_EQ(crossfader.GetPos(), 127) << "63 lies nearer the minimum";
}

TEST_F(QVNodeSliderKnobTest, MidiNotifyCarriesTheEventsLastArgument) {
  QVNodeSliderKnob& node = make(kSlider);
  event(node, kNodeMidi, 0, 0, 0, 0xB0, -1, 127);
  ASSERT_EQ(calls().size(), 2u);
  EXPECT_EQ(calls()[0].deck, 1) << "the change slot gets the deck";
  EXPECT_EQ(calls()[1].deck, 3) << "the notify slot gets the event's last argument";
}

TEST_F(QVNodeSliderKnobTest, RotationBelow270BecomesTheMinimumTurn) {
  struct Turn {
    char const* attribute;
    float rotation;
    double angleAtMax;
  };
  // 200 is raised to 270 while 300 is kept. The part of the circle left over is split evenly
  // around 90 degrees, so the needle runs from 90 + 90 / 2 = 135 to 135 + 270 = 405, or from 120
  // to 420.
  for (Turn const t : {Turn{"200", 270, 405}, Turn{"300", 300, 420}}) {
    QVNodeSliderKnob& knob = make({{"isknob", "yes"}, {"rotation", t.attribute}});
    EXPECT_FLOAT_EQ(knob.rotation, t.rotation);
    knob.SetPos(0, false);
    EXPECT_DOUBLE_EQ(knob.needleAngle(), 90 + (360 - t.rotation) / 2);
    knob.SetPos(100, false);
    EXPECT_DOUBLE_EQ(knob.needleAngle(), t.angleAtMax);
  }
}

// A thumb that fills its track, or an unset thumb size with no track left, has nowhere to
// move: presses and drags leave the value as it was and nothing divides by zero.
TEST_F(QVNodeSliderKnobTest, FullThumbLeavesTheValueUnchanged) {
  // The first thumb leaves a track of 0 pixels. The second is 40 on a height of 30, a track of
  // -10, so looking for zero alone would not be enough.
  KnobAttributes const fullThumbs[] = {
      {{"width", "100"}, {"height", "20"}, {"cursorwidth", "100"}},
      {{"width", "20"}, {"height", "30"}, {"cursorheight", "40"}},
      {{"width", "-1"}, {"height", "-5"}},  // default thumb -1: a track of 0
  };
  for (KnobAttributes const& attributes : fullThumbs) {
    QVNodeSliderKnob& node = make(attributes);
    node.SetPos(40, false);
    recordedSlotCalls().clear();
    // The left drag and the right-press preview are both tried, since each works out a value from
    // the pointer.
    node.pressed[0] = 1;
    event(node, kNodeButtonDown, 50, 10, 0);
    event(node, kNodeCursorMoves, 70, 25);
    node.pressed[0] = 0;
    node.pressed[1] = 1;
    event(node, kNodeButtonDown, 10, 10, 1);
    event(node, kNodeCursorMoves, 3, 3);
    EXPECT_EQ(node.GetPos(), 40);
    EXPECT_EQ(node.thumbOffset, 0);
    EXPECT_TRUE(calls().empty());
  }
}

TEST_F(QVNodeSliderKnobTest, OverviewPeaksAreCopiedWhenHandedOver) {
  QVNodeSliderKnob& node = make(kSlider);
  std::vector<float> peaks = {0.1f, 0.5f, 0.9f};
  node.updateData(peaks.data(), static_cast<int>(peaks.size()));
  // Overwriting and then freeing the source means that only a real copy can still match below.
  peaks.assign(peaks.size(), -7.0f);  // the deck's buffer changes or goes away
  peaks.clear();
  peaks.shrink_to_fit();
  EXPECT_EQ(node.overview, (std::vector<float>{0.1f, 0.5f, 0.9f}));
  // A null pointer empties the list whatever the count says.
  node.updateData(nullptr, 4);
  EXPECT_TRUE(node.overview.empty());
}

}  // namespace
