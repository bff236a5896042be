// Turns what the toolkit reports for a mouse event into the node manager's routing calls:
// event codes, button numbers, wheel values and modifier masks, plus whether the frame must
// take or give back the mouse capture first. Takes plain numbers so that the frame reads the
// event and every rule here can be checked without a display. Main thread.
#pragma once

#include <array>

enum class QVMouseEventKind {
  Motion,
  ButtonDown,
  ButtonUp,
  DoubleClick,
  Enter,
  Leave,
  Wheel,
  Magnify,
};

struct QVMouseInput {
  QVMouseEventKind kind = QVMouseEventKind::Motion;
  int toolkitButton = 0;     // wxMOUSE_BTN_*
  int toolkitModifiers = 0;  // wxMOD_* bits
  // Wheel events only.
  bool horizontalWheel = false;
  int wheelRotation = 0;
  int linesPerAction = 0;
  int wheelDelta = 0;
};

enum class QVMouseCaptureStep { None, Take, Release };

struct QVMouseRoute {
  int code = 0;
  int button = -1;
  float wheel = 0.0f;
  int modifiers = 0;
};

// The calls to make, in order; the captured flag of each call is read after captureStep.
struct QVMouseRouting {
  QVMouseCaptureStep captureStep = QVMouseCaptureStep::None;
  std::array<QVMouseRoute, 2> routes{};
  int routeCount = 0;
};

// Skin modifier mask of a mouse event: Ctrl gives 1 + 16 (the shortcut bit and the "command"
// bit, which is Ctrl on this platform), Alt 2, Shift 4, Meta 8.
int mtMouseModifierMask(int toolkitModifiers);

// Left 0, right 1, middle 2, anything else (none, aux buttons) -1.
int mtMouseButton(int toolkitButton);

// Wheel lines of one event, 0 when the toolkit reports no wheel delta.
float mtWheelLines(int rotation, int linesPerAction, int delta);

// captured: whether the frame holds the mouse capture now. Enter and leave are dropped while
// captured, so a drag across the window's edge keeps its hover state.
QVMouseRouting mtTranslateMouseEvent(QVMouseInput const& input, bool captured);
