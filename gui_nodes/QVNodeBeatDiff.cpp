/*
 * Draws the background region, then a strip of the lit skin region over it, as long as diff
 * demands and touching the centre. The next render picks up whatever value updatePos stored last;
 * left-button events go to the two slots.
 */
#include "gui_nodes/QVNodeBeatDiff.h"

#include <cmath>

#include "common/QVParameterList.h"
#include "gui_nodes/QVSpriteDraw.h"
#include "opengl_directx/QVTexture.h"

QVNodeBeatDiff::QVNodeBeatDiff(QVNodeManager* manager, float scale, int id, int deck, int callbackId)
    : QVDrawNode(manager, nullptr, scale, id, deck, callbackId) {}

void QVNodeBeatDiff::refreshCoordinates(CQVParameterList* attributes) {
  QVDrawNode::refreshCoordinates(attributes);
  if (attributes == nullptr) return;
  onX = attributes->GetFloat("onx", upX);
  onY = attributes->GetFloat("ony", upY);
}

void QVNodeBeatDiff::render(double dt) {
  if (shown == 0 || mainTexture == nullptr) return;
  drawNodeBackground(*this, upX, upY);
  if (diff != 0) {
    // With width 200, a diff of -0.5 gives length 50 from 50 to 100, and 0.5 gives 100 to 150. The
    // same offset serves source and target, so the lit image stays aligned with the background.
    float const length = std::fabs(diff) * width / 2;
    float const from = diff < 0 ? width / 2 - length : width / 2;
    drawSkinSprite(onX + from, onY, length, height, posX + from, posY);
  }
  QVDrawNode::render(dt);
}

bool QVNodeBeatDiff::executeAction(int code, int, float, float, int button, int, int, int, int, int, wchar_t,
                                   int) {
  if (shown == 0) return false;
  if (code == kNodeButtonDown && button == 0) {
    handler(QVBeatDiffSlots::kDown).callAction(-1, callbackId, deck, this);
  } else if (code == kNodeButtonUp && button == 0) {
    handler(QVBeatDiffSlots::kUp).callAction(-1, callbackId, deck, this);
  }
  return code >= kNodeButtonDown && code <= kNodeCursorMoves;
}
