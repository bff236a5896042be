/*
 * Draws the background region and, over it, the one light chosen by litIndex, cut from the lit
 * skin region. refreshCoordinates settles where the lit region starts and how long one light is;
 * updatePos changes the index, and the next render shows it. Left presses and releases go to the
 * two slots.
 */
#include "gui_nodes/QVNodeBeatPos.h"

#include <algorithm>

#include "common/QVParameterList.h"
#include "gui_nodes/QVSpriteDraw.h"
#include "opengl_directx/QVTexture.h"

QVNodeBeatPos::QVNodeBeatPos(QVNodeManager* manager, QVDrawNode* parent, float scale, int id, int deck,
                             int callbackId)
    : QVDrawNode(manager, parent, scale, id, deck, callbackId) {
  onX = static_cast<int>(upX);
  onY = static_cast<int>(upY);
  elementWidth = defaultElementWidth();
}

// The longer side shared among four lights: 100 by 20 gives 25. A side of 6 would give 1, which is
// raised to 2.
int QVNodeBeatPos::defaultElementWidth() const {
  return std::max(2, static_cast<int>(std::max(width, height)) / kLights);
}

void QVNodeBeatPos::refreshCoordinates(CQVParameterList* attributes) {
  QVDrawNode::refreshCoordinates(attributes);
  if (attributes == nullptr) return;
  onX = attributes->GetInt("onx", static_cast<int>(upX));
  onY = attributes->GetInt("ony", static_cast<int>(upY));
  elementWidth = attributes->GetInt("elementwidth", -1);
  // A missing, zero or negative attribute falls back to the derived size; a given size of 1 is
  // raised to 2 below.
  if (elementWidth <= 0) elementWidth = defaultElementWidth();
  elementWidth = std::max(elementWidth, 2);
  firstElementOffset = attributes->GetInt("firstelementoffset", 0);
}

void QVNodeBeatPos::render(double dt) {
  if (shown == 0 || mainTexture == nullptr) return;
  drawNodeBackground(*this, upX, upY);
  if (litIndex >= 0 && litIndex < kLights) {
    // Light 2 with elements of 25 and an offset of 3 starts at 53, in the source and on screen
    // alike.
    float const u = static_cast<float>(litIndex * elementWidth + firstElementOffset);
    float const element = static_cast<float>(elementWidth);
    // A square control counts as a column.
    if (width > height) {
      drawSkinSprite(static_cast<float>(onX) + u, static_cast<float>(onY), element, height, posX + u, posY);
    } else {
      drawSkinSprite(static_cast<float>(onX), static_cast<float>(onY) + u, width, element, posX, posY + u);
    }
  }
  QVDrawNode::render(dt);
}

bool QVNodeBeatPos::executeAction(int code, int, float, float, int button, int, int, int, int, int, wchar_t, int) {
  if (shown == 0) return false;
  if ((code == kNodeButtonDown || code == kNodeButtonUp) && button == 0) {
    int const slot = code == kNodeButtonDown ? QVBeatPosSlots::kLeftDown : QVBeatPosSlots::kLeftUp;
    handler(slot).callAction(-1, callbackId, deck, this);
  }
  // The node consumes codes from press to move while shown, whether or not a slot was called.
  return code >= kNodeButtonDown && code <= kNodeCursorMoves;
}
