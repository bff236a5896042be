/*
 * Turns pointer positions into a cursor place and a pair of fractions, reports these to the
 * handlers and draws the cursor. A left press starts a drag, moves count while it lasts, and the
 * release ends it. Each of the three first runs calculateNewXY and then report, which reads the
 * fractions just computed. render uses only the atomic place, not the fractions.
 */
#include "gui_nodes/QVNodeXYPad.h"

#include <algorithm>
#include <cmath>

#include "common/QVParameterList.h"
#include "gui_nodes/QVSpriteDraw.h"
#include "opengl_directx/QVTexture.h"

namespace {

// The cursor's start along one axis for a pointer at p, and where that lies in the travel.
// A pad no larger than its cursor has no travel: the cursor stays at 0 and so does the fraction.
void placeOnAxis(float p, float padSize, float cursorSize, float& start, float& fraction) {
  float const travel = std::max(padSize - cursorSize, 0.0f);
  // Centres the cursor, then keeps it inside: on a pad of 200 with a cursor of 16 the travel is
  // 184, so p = 100 gives start 92 and fraction 0.5, while p = 5 gives 0.
  start = std::clamp(p - cursorSize / 2, 0.0f, travel);
  fraction = travel > 0 ? start / travel : 0.0f;
}

}  // namespace

QVNodeXYPad::QVNodeXYPad(QVNodeManager* manager, QVDrawNode* parent, float scale, int id, int deck, int callbackId)
    : QVDrawNode(manager, parent, scale, id, deck, callbackId) {}

void QVNodeXYPad::refreshCoordinates(CQVParameterList* attributes) {
  QVDrawNode::refreshCoordinates(attributes);
  if (attributes == nullptr) return;
  cursorWidth = attributes->GetFloat("cursorwidth", 16);
  cursorHeight = attributes->GetFloat("cursorheight", 16);
  cursorUpX = attributes->GetFloat("cursorupx", 0);
  cursorUpY = attributes->GetFloat("cursorupy", 0);
  cursorOverX = attributes->GetFloat("cursoroverx", -1);
  cursorOverY = attributes->GetFloat("cursorovery", -1);
  // A negative position, the default, means no separate hover sprite: the cursor then keeps its
  // normal look.
  if (cursorOverX < 0) cursorOverX = cursorUpX;
  if (cursorOverY < 0) cursorOverY = cursorUpY;
  // Both coordinates clamp to 0, so reading attributes puts the cursor back at the top left
  // without a report. It must follow the cursor sizes, which set the travel.
  calculateNewXY(-1, -1);
}

void QVNodeXYPad::calculateNewXY(float x, float y) {
  CursorPlace place;
  placeOnAxis(x, width, cursorWidth, place.x, fractionX);
  placeOnAxis(y, height, cursorHeight, place.y, fractionY);
  // Stored once, after both axes; relaxed order is enough because the pair itself is all that is
  // handed over.
  cursor_.store(place, std::memory_order_relaxed);
}

void QVNodeXYPad::report(int slot, int value, int button) {
  // Rounds to the nearest step: start 61 of travel 184 gives 331.5 and is reported as 332.
  int const xValue = static_cast<int>(std::lrintf(fractionX * 1000.0f));
  int const yValue = static_cast<int>(std::lrintf(fractionY * 1000.0f));
  handler(slot).callMove(value, xValue, yValue, button, callbackId, deck, this);
}

bool QVNodeXYPad::executeAction(int code, int, float x, float y, int button, int, int, int, int, int, wchar_t, int) {
  if (shown == 0) return false;
  switch (code) {
    case kNodeButtonDown:
      // Other buttons are swallowed without moving the cursor or starting a drag.
      if (button != 0) return true;
      pressed[0] = 1;
      calculateNewXY(x, y);
      report(QVXYPadSlots::kPress, 1, 0);
      return true;
    case kNodeButtonUp:
      if (button != 0) return true;
      pressed[0] = 0;
      calculateNewXY(x, y);
      report(QVXYPadSlots::kRelease, 0, 0);
      return true;
    case kNodeCursorMoves:
      if (pressed[0] != 0) {
        calculateNewXY(x, y);
        report(QVXYPadSlots::kMove, -1, button);
      }
      return true;
    case kNodeCursorEnters:
    case kNodeCursorLeaves:
      hovered = code == kNodeCursorEnters ? 1 : 0;
      return true;
    case kNodeDoubleClick:
      return true;
    default:
      return false;
  }
}

void QVNodeXYPad::render(double dt) {
  if (shown == 0 || mainTexture == nullptr) return;
  // The press counts too, so the hover look stays when a drag leaves the pad.
  bool const active = hovered != 0 || pressed[0] != 0;
  drawNodeBackground(*this, active ? overX : upX, active ? overY : upY);
  CursorPlace const place = cursor_.load(std::memory_order_relaxed);
  drawSkinSprite(active ? cursorOverX : cursorUpX, active ? cursorOverY : cursorUpY, cursorWidth, cursorHeight,
                 posX + place.x, posY + place.y);
  QVDrawNode::render(dt);
}
