// The slider's and knob's answers to the mouse, MIDI and keyboard shortcuts.
#include <algorithm>
#include <cmath>

#include "gui_nodes/QVNodeSliderKnob.h"

namespace {
// Message kinds with the channel bits zero; handleMidi masks the status with 0xF0 before
// comparing, so it accepts every channel.
constexpr int kKnobStatusNoteOn = 0x90;
constexpr int kKnobStatusController = 0xB0;
constexpr int kStatusPitchBend = 0xE0;
}  // namespace

bool QVNodeSliderKnob::executeAction(int code, int midiStatus, float x, float y, int button, int key, int, int, int,
                                     int i3, wchar_t, int last) {
  int const ix = static_cast<int>(x);
  int const iy = static_cast<int>(y);
  // Takes over only presses, releases and double clicks. Moves, MIDI and shortcuts get false from
  // the helper and continue below.
  if (emulateButton && handleEmulatedButton(code, button)) return true;
  switch (code) {
    case kNodeButtonDown:
      lastDrawnAngle = -1;
      if (button == 0) DoLeftClick(ix, iy);
      if (button == 1) DoRightClick(ix, iy);
      return true;
    case kNodeButtonUp:
      if (button == 0) callSlot(QVSliderSlots::kRelease, GetPos());
      // Ends the right-button preview, unless the left button is still dragging. SetPos ignores a
      // held slider, so this needs pressed[1] to be zero already.
      if (button == 1 && !isKnob && !leftHeld()) SetPos(savedValue, true);
      lastDrawnAngle = -1;
      return true;
    case kNodeDoubleClick:
      if (resetOnDoubleClick) {
        // A button may still count as held during a double click, and SetPos would then leave a
        // slider alone. The flag is cleared at once so that later updates are held off again.
        forcingReset = true;
        SetPos(resetValue, true);
        forcingReset = false;
      }
      return true;
    case kNodeCursorEnters:
    case kNodeCursorLeaves:
      lastDrawnAngle = -1;
      return true;
    case kNodeCursorMoves:
      DoMove(ix, iy);
      return true;
    case kNodeMidi:
      handleMidi(midiStatus, i3, last);
      return true;
    case kNodeShortcut:
      handleShortcut(key, last);
      return true;
    default:
      return false;
  }
}

bool QVNodeSliderKnob::handleEmulatedButton(int code, int button) {
  switch (code) {
    case kNodeButtonDown:
      lastDrawnAngle = -1;
      if (button == 0) callSlot(QVSliderSlots::kLeftDown, -1);
      if (button == 1) callSlot(QVSliderSlots::kRightDown, -1);
      return true;
    case kNodeButtonUp:
      if (button == 0) callSlot(QVSliderSlots::kLeftUp, -1);
      if (button == 1) callSlot(QVSliderSlots::kRightUp, -1);
      lastDrawnAngle = -1;
      return true;
    case kNodeDoubleClick:
      callSlot(QVSliderSlots::kDoubleClick, -1);
      return true;
    default:
      return false;
  }
}

// --- Mouse ---

void QVNodeSliderKnob::placeThumbAtPress(int along) {
  int const thumb = horizontal ? cursorWidth : cursorHeight;
  int const size = static_cast<int>(horizontal ? width : height);
  // A press on the thumb leaves it in place and remembers where it was gripped. Elsewhere the
  // thumb centres on the pointer, within the track: thumb 20 and size 200 put a press at 150 on
  // offset 140, and one at 198 on 180.
  if (thumbOffset <= along && along < thumbOffset + thumb) {
    grabOffset = along - thumbOffset;
  } else {
    grabOffset = thumb / 2;
    thumbOffset = std::min(std::max(along - thumb / 2, 0), size - thumb);
  }
}

void QVNodeSliderKnob::DoLeftClick(int x, int y) {
  if (shown == 0) return;
  if (isKnob) {
    grabX = x;
    grabY = y;
    // A press on a knob changes nothing yet; DoMove measures from this point and angle.
    angleAtGrab = angle;
    return;
  }
  // A thumb as long as the track leaves nothing to move along: the value stays.
  int const track = trackLength();
  if (track <= 0) return;
  placeThumbAtPress(horizontal ? x : y);
  // The inverse of FSetPosition: offset 135 on a track of 180 is 75 in a horizontal 0 to 100 range
  // and 25 in a vertical one. With more values than pixels a press alone can shift the value: in 0
  // to 1000, 501 sits at offset 90, which reads back as 500.
  long const step = std::lrint(static_cast<double>(thumbOffset) * (max - min) / track);
  value = horizontal ? min + static_cast<int>(step) : max - static_cast<int>(step);
  callSlot(QVSliderSlots::kValueChanged, GetPos());
  callSlot(QVSliderSlots::kUserChanged, GetPos());
}

void QVNodeSliderKnob::DoRightClick(int x, int y) {
  if (shown == 0) return;
  if (isKnob) {
    // SetPos clamps, so a range without 0 goes to its nearest bound.
    if (!leftHeld()) SetPos(0, true);
    return;
  }
  // A preview: the release puts the saved value back.
  savedValue = GetPos();
  DoLeftClick(x, y);
}

void QVNodeSliderKnob::DoMove(int x, int y) {
  if (shown == 0) return;
  if (isKnob) {
    if (!leftHeld()) return;
    // Two degrees per pixel, rightwards and upwards adding up. From 135 degrees, 10 right and 5 up
    // give 165, which is value 61 in 0 to 100 with a rotation of 270. Measured from the grab
    // point, so a pointer that overshoots an end must come back as far before the knob turns.
    double const turned = 2.0 * ((x - grabX) + (grabY - y)) + angleAtGrab;
    angle = std::clamp(turned, 0.0, static_cast<double>(rotation));
    value = min + static_cast<int>(std::lrint((max - min) * angle / rotation));
    callSlot(QVSliderSlots::kValueChanged, value);
    callSlot(QVSliderSlots::kUserChanged, value);
    return;
  }
  if (!leftHeld() && !rightHeld()) return;
  int const track = trackLength();
  if (track <= 0) return;
  int const p = std::clamp((horizontal ? x : y) - grabOffset, 0, track);
  long const step = std::lrint(static_cast<double>(p) * (max - min) / track);
  value = horizontal ? min + static_cast<int>(step) : max - static_cast<int>(step);
  // Keeps the exact pixel instead of the rounded value's position, so the thumb follows the
  // pointer smoothly even with few values.
  thumbOffset = p;
  callSlot(QVSliderSlots::kValueChanged, GetPos());
  callSlot(QVSliderSlots::kUserChanged, GetPos());
}

// --- MIDI and shortcuts ---

int QVNodeSliderKnob::noteOnTarget(int e) const {
  long const toMin = std::abs(static_cast<long>(e) - min);
  long const toMax = std::abs(static_cast<long>(max) - e);
  // Jumps to the farther end, with a tie going to min: in 0 to 100, 30 goes to 100 and 50 goes to
  // 0.
  if (min + max != 0) return toMax <= toMin ? min : max;
  // A range centred on 0 cycles 0 -> max -> min -> 0.
  long const toZero = std::abs(static_cast<long>(e));
  // In -100 to 100, 0 goes to 100, 100 to -100 and -100 to 0. Values in between act like the
  // nearest of the three.
  if (toMin < toMax) return toMin < toZero ? 0 : min;
  return toMax <= toZero ? min : max;
}

void QVNodeSliderKnob::handleMidi(int status, int data, int last) {
  int const kind = status & 0xF0;
  if (kind == kStatusPitchBend || kind == kKnobStatusController) {
    // 0 to 127 has no exact middle: in -100 to 100, 63 would give -1 and 64 would give 1, so both
    // count as the centre.
    bool const centre = min + max == 0 && (data == 63 || data == 64);
    int const target = centre ? 0 : min + static_cast<int>(std::lrintf(static_cast<float>(max - min) * data / 127.0f));
    SetPos(target, false);
    // Called here rather than through notify, because notify would pass the node's own deck
    // instead of last.
    callSlot(QVSliderSlots::kUserChanged, GetPos(), last);
  }
  // A note-on with velocity 0 means note-off in MIDI; without this test, letting go would switch
  // the value again.
  if (kind == kKnobStatusNoteOn && data > 0) {
    SetPos(noteOnTarget(GetPos()), false);
    callSlot(QVSliderSlots::kUserChanged, GetPos(), last);
  }
}

void QVNodeSliderKnob::handleShortcut(int slot, int last) {
  // Also keeps the division below from having a zero divisor.
  if (shortcutSteps <= 0) return;
  int const step = static_cast<int>(std::lrintf(static_cast<float>(max - min) / static_cast<float>(shortcutSteps)));
  // Steps the external value, so slot 0 lowers what the application sees even when reversed. With
  // 0 to 100 and 20 steps each press moves by 5, and SetPos stops it at the ends.
  SetPos(GetPos() + (slot == 0 ? -step : step), false);
  callSlot(QVSliderSlots::kUserChanged, GetPos(), last);
}
