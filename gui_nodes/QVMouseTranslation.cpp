/*
 * Translates one mouse event into a capture step and at most two routing calls, keeping nothing
 * between events. mtTranslateMouseEvent works out the modifier mask once, then chooses by the kind
 * of event; wheel and button events go on to helpers that append their calls to the same routing.
 * Button numbers and wheel lines come from the small conversion functions, which depend on their
 * arguments alone.
 */
#include "gui_nodes/QVMouseTranslation.h"

#include <wx/defs.h>
#include <wx/event.h>

#include "gui_nodes/QVDrawNode.h"
#include "gui_nodes/QVNodeManager.h"

namespace {

constexpr int kModCommandBit = 16;
constexpr float kVerticalWheelStep = -25.0f;
constexpr float kHorizontalWheelStep = 2.5f;

bool isMainButton(int toolkitButton) {
  return toolkitButton == wxMOUSE_BTN_LEFT || toolkitButton == wxMOUSE_BTN_RIGHT ||
         toolkitButton == wxMOUSE_BTN_MIDDLE;
}

// The array has room for two routes and the count is not checked here; a double-click is the one
// event that uses both.
void addRoute(QVMouseRouting& routing, int code, int button, float wheel, int modifiers) {
  routing.routes[static_cast<size_t>(routing.routeCount)] = QVMouseRoute{code, button, wheel, modifiers};
  ++routing.routeCount;
}

// One notch of rotation 120 with delta 120 and 3 lines is 3 lines: a wheel value of -75 vertically
// or 7.5 horizontally.
void addWheelRoute(QVMouseRouting& routing, QVMouseInput const& input, int modifiers) {
  float const lines = mtWheelLines(input.wheelRotation, input.linesPerAction, input.wheelDelta);
  if (input.horizontalWheel) {
    addRoute(routing, kNodeWheelHorizontal, mtMouseButton(input.toolkitButton), lines * kHorizontalWheelStep,
             modifiers);
  } else {
    addRoute(routing, kNodeWheelVertical, mtMouseButton(input.toolkitButton), lines * kVerticalWheelStep,
             modifiers);
  }
}

void addButtonRoutes(QVMouseRouting& routing, QVMouseInput const& input, int modifiers) {
  int const button = mtMouseButton(input.toolkitButton);
  // Tested before the kind, so an aux button's release or double-click gives the same single press
  // and leaves the capture alone.
  if (!isMainButton(input.toolkitButton)) {
    // Aux buttons reach the skin as a press of no button.
    addRoute(routing, kNodeButtonDown, -1, 0.0f, modifiers);
    return;
  }
  bool const left = input.toolkitButton == wxMOUSE_BTN_LEFT;
  switch (input.kind) {
    case QVMouseEventKind::ButtonDown:
      // The left button alone moves the capture; right and middle presses are routed without it.
      if (left) routing.captureStep = QVMouseCaptureStep::Take;
      addRoute(routing, kNodeButtonDown, button, 0.0f, modifiers);
      break;
    case QVMouseEventKind::ButtonUp:
      if (left) routing.captureStep = QVMouseCaptureStep::Release;
      addRoute(routing, kNodeButtonUp, button, 0.0f, modifiers);
      break;
    default:  // double-click: a press and a release, with no capture in between
      addRoute(routing, kNodeButtonDown, button, 0.0f, modifiers);
      addRoute(routing, kNodeButtonUp, button, 0.0f, modifiers);
      break;
  }
}

}  // namespace

int mtMouseModifierMask(int toolkitModifiers) {
  int mask = 0;
  // The masks add up: Ctrl with Shift gives 1 + 16 + 4 = 21.
  if ((toolkitModifiers & wxMOD_CONTROL) != 0) mask |= 1 | kModCommandBit;
  if ((toolkitModifiers & wxMOD_ALT) != 0) mask |= 2;
  if ((toolkitModifiers & wxMOD_SHIFT) != 0) mask |= 4;
  if ((toolkitModifiers & wxMOD_META) != 0) mask |= 8;
  return mask;
}

int mtMouseButton(int toolkitButton) {
  switch (toolkitButton) {
    case wxMOUSE_BTN_LEFT:
      return 0;
    case wxMOUSE_BTN_RIGHT:
      return 1;
    case wxMOUSE_BTN_MIDDLE:
      return 2;
    default:
      return -1;
  }
}

float mtWheelLines(int rotation, int linesPerAction, int delta) {
  if (delta == 0) return 0.0f;
  // Converted to float before dividing, so a fine wheel keeps its fractions: rotation 30, 3 lines
  // and delta 120 give 0.75, where whole numbers would give 0.
  return static_cast<float>(rotation) * static_cast<float>(linesPerAction) / static_cast<float>(delta);
}

QVMouseRouting mtTranslateMouseEvent(QVMouseInput const& input, bool captured) {
  QVMouseRouting routing;
  int const modifiers = mtMouseModifierMask(input.toolkitModifiers);
  switch (input.kind) {
    case QVMouseEventKind::Enter:
    case QVMouseEventKind::Leave:
      // While captured the routing comes back with a routeCount of 0, so the caller has no call to
      // make.
      if (!captured) {
        int const code =
            input.kind == QVMouseEventKind::Enter ? QVNodeManager::kWindowEntered : QVNodeManager::kWindowLeft;
        addRoute(routing, code, mtMouseButton(input.toolkitButton), 0.0f, modifiers);
      }
      break;
    case QVMouseEventKind::Motion:
      addRoute(routing, kNodeCursorMoves, mtMouseButton(input.toolkitButton), 0.0f, modifiers);
      break;
    case QVMouseEventKind::Wheel:
      addWheelRoute(routing, input, modifiers);
      break;
    // A pinch takes the same form as an aux button, a press of button -1; its amount is not passed
    // on.
    case QVMouseEventKind::Magnify:
      addRoute(routing, kNodeButtonDown, -1, 0.0f, modifiers);
      break;
    case QVMouseEventKind::ButtonDown:
    case QVMouseEventKind::ButtonUp:
    case QVMouseEventKind::DoubleClick:
      addButtonRoutes(routing, input, modifiers);
      break;
  }
  return routing;
}
