/*
 * Checks the translation of toolkit mouse events into the routes sent to nodes, along with the
 * step to take on the mouse capture. Button numbers and modifier masks are tested on their own
 * first. Whole events then run through a table: small helpers build each input, and the
 * translation's capture step and routes are compared with the expected ones in order.
 */
#include "gui_nodes/QVMouseTranslation.h"

#include <gtest/gtest.h>
#include <wx/defs.h>
#include <wx/event.h>

#include <vector>

#include "gui_nodes/QVDrawNode.h"
#include "gui_nodes/QVNodeManager.h"

namespace {

using Kind = QVMouseEventKind;
using Step = QVMouseCaptureStep;

struct RoutingCase {
  char const* what;
  QVMouseInput input;
  bool captured;
  Step step;
  // An empty list means the event is dropped. Order matters: a left double-click must give the
  // press before the release.
  std::vector<QVMouseRoute> routes;
};

// Fields not set here, such as those of the wheel, keep the defaults of QVMouseInput.
QVMouseInput event(Kind kind, int button = wxMOUSE_BTN_NONE, int modifiers = 0) {
  QVMouseInput input;
  input.kind = kind;
  input.toolkitButton = button;
  input.toolkitModifiers = modifiers;
  return input;
}

// Here delta is the rotation that makes one notch, so a rotation of 120 with a delta of 120 is one
// notch and 40 is a third of one.
QVMouseInput wheel(bool horizontal, int rotation, int linesPerAction, int delta) {
  QVMouseInput input = event(Kind::Wheel);
  input.horizontalWheel = horizontal;
  input.wheelRotation = rotation;
  input.linesPerAction = linesPerAction;
  input.wheelDelta = delta;
  return input;
}

}  // namespace

TEST(QVMouseTranslationTest, ButtonsAndModifierMasks) {
  struct Case {
    int toolkit;
    int ours;
  };
  // Left, right and middle become 0, 1 and 2; the other toolkit values give -1, meaning no button.
  for (Case const c : {Case{wxMOUSE_BTN_LEFT, 0}, Case{wxMOUSE_BTN_RIGHT, 1}, Case{wxMOUSE_BTN_MIDDLE, 2},
                       Case{wxMOUSE_BTN_AUX1, -1}, Case{wxMOUSE_BTN_AUX2, -1}, Case{wxMOUSE_BTN_NONE, -1}}) {
    EXPECT_EQ(mtMouseButton(c.toolkit), c.ours) << "toolkit button " << c.toolkit;
  }
  // Control sets two bits, 16 and 1, hence 17; the other keys set one each. Combined keys add up:
  // control with shift is 17 + 4 = 21, and all four are 17 + 2 + 4 + 8 = 31.
  for (Case const c : {Case{0, 0}, Case{wxMOD_CONTROL, 17}, Case{wxMOD_ALT, 2}, Case{wxMOD_SHIFT, 4},
                       Case{wxMOD_META, 8}, Case{wxMOD_CONTROL | wxMOD_SHIFT, 21},
                       Case{wxMOD_CONTROL | wxMOD_ALT | wxMOD_SHIFT | wxMOD_META, 31}}) {
    EXPECT_EQ(mtMouseModifierMask(c.toolkit), c.ours) << "toolkit modifiers " << c.toolkit;
  }
}

TEST(QVMouseTranslationTest, EventsBecomeRoutesInOrder) {
  // Vertical wheel values follow rotation / delta x lines x -25: one notch of three lines gives
  // -75, two notches down give 150, and a rotation of 40 gives one line, -25. Horizontal ones use
  // a factor of 2.5 without the sign change, so 3 lines give 7.5. A zero delta must give 0 instead
  // of dividing by it. In the capture column just the left button takes or releases, and enter and
  // leave yield no route while the capture is held.
  RoutingCase const cases[] = {
      {"motion", event(Kind::Motion), false, Step::None, {{kNodeCursorMoves, -1, 0.0f, 0}}},
      {"left down takes the capture", event(Kind::ButtonDown, wxMOUSE_BTN_LEFT), false, Step::Take,
       {{kNodeButtonDown, 0, 0.0f, 0}}},
      {"left up gives it back", event(Kind::ButtonUp, wxMOUSE_BTN_LEFT), true, Step::Release,
       {{kNodeButtonUp, 0, 0.0f, 0}}},
      {"right down, no capture", event(Kind::ButtonDown, wxMOUSE_BTN_RIGHT, wxMOD_CONTROL), false, Step::None,
       {{kNodeButtonDown, 1, 0.0f, 17}}},
      {"middle up, no release", event(Kind::ButtonUp, wxMOUSE_BTN_MIDDLE), true, Step::None,
       {{kNodeButtonUp, 2, 0.0f, 0}}},
      {"left double-click is a press and a release", event(Kind::DoubleClick, wxMOUSE_BTN_LEFT), false,
       Step::None, {{kNodeButtonDown, 0, 0.0f, 0}, {kNodeButtonUp, 0, 0.0f, 0}}},
      {"aux button up is a press of no button", event(Kind::ButtonUp, wxMOUSE_BTN_AUX1), false, Step::None,
       {{kNodeButtonDown, -1, 0.0f, 0}}},
      {"aux double-click is one press", event(Kind::DoubleClick, wxMOUSE_BTN_AUX2), false, Step::None,
       {{kNodeButtonDown, -1, 0.0f, 0}}},
      {"magnify", event(Kind::Magnify), false, Step::None, {{kNodeButtonDown, -1, 0.0f, 0}}},
      {"enter", event(Kind::Enter), false, Step::None, {{QVNodeManager::kWindowEntered, -1, 0.0f, 0}}},
      {"leave", event(Kind::Leave, wxMOUSE_BTN_NONE, wxMOD_SHIFT), false, Step::None,
       {{QVNodeManager::kWindowLeft, -1, 0.0f, 4}}},
      {"enter while captured", event(Kind::Enter), true, Step::None, {}},
      {"leave while captured", event(Kind::Leave), true, Step::None, {}},
      {"vertical wheel, one notch", wheel(false, 120, 3, 120), false, Step::None,
       {{kNodeWheelVertical, -1, -75.0f, 0}}},
      {"vertical wheel down", wheel(false, -240, 3, 120), false, Step::None,
       {{kNodeWheelVertical, -1, 150.0f, 0}}},
      {"horizontal wheel, one notch", wheel(true, 120, 3, 120), false, Step::None,
       {{kNodeWheelHorizontal, -1, 7.5f, 0}}},
      {"smooth scrolling, part of a notch", wheel(false, 40, 3, 120), false, Step::None,
       {{kNodeWheelVertical, -1, -25.0f, 0}}},
      {"no wheel delta", wheel(false, 120, 3, 0), false, Step::None, {{kNodeWheelVertical, -1, 0.0f, 0}}},
  };
  for (RoutingCase const& c : cases) {
    QVMouseRouting const routing = mtTranslateMouseEvent(c.input, c.captured);
    EXPECT_EQ(routing.captureStep, c.step) << c.what;
    // A wrong count has to end the test here, since the loop below would otherwise index past the
    // expected routes.
    ASSERT_EQ(routing.routeCount, static_cast<int>(c.routes.size())) << c.what;
    for (int i = 0; i < routing.routeCount; ++i) {
      QVMouseRoute const& got = routing.routes[static_cast<size_t>(i)];
      QVMouseRoute const& want = c.routes[static_cast<size_t>(i)];
      EXPECT_EQ(got.code, want.code) << c.what << " route " << i;
      EXPECT_EQ(got.button, want.button) << c.what << " route " << i;
      // A third of a notch has no exact binary fraction, so wheel values are compared within a few
      // units of the last place.
      EXPECT_FLOAT_EQ(got.wheel, want.wheel) << c.what << " route " << i;
      EXPECT_EQ(got.modifiers, want.modifiers) << c.what << " route " << i;
    }
  }
}
