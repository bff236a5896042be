/*
 * Stretches the current picture over the node's whole rectangle, whatever its proportions, before
 * the base class draws, and leaves pointer events to the shared report.
 */
#include "gui_nodes/QVNodeVideo.h"

#include "gui_nodes/QVPointerEventReport.h"
#include "opengl_directx/QVTexture.h"

namespace {
constexpr int kBlendAlpha = 1;
}

QVNodeVideo::QVNodeVideo(QVNodeManager* manager, QVDrawNode* parent, float scale, int id, int deck, int callbackId)
    : QVDrawNode(manager, parent, scale, id, deck, callbackId) {}

void QVNodeVideo::render(double dt) {
  if (shown == 0 || mainTexture == nullptr) return;
  QVTexture* const picture = videoTexture_;
  // The scale test also guards the divisions below; a texture 1280 pixels wide at scale 2 gives a
  // source 640 units wide.
  if (picture != nullptr && picture->getWidth() > 0 && picture->getHeight() > 0 && picture->scale > 0) {
    // The texture's size is in pixels at its own scale; the skin draws in skin units.
    float const sourceWidth = static_cast<float>(picture->getWidth()) / picture->scale;
    float const sourceHeight = static_cast<float>(picture->getHeight()) / picture->scale;
    picture->drawRectInRect(0, 0, sourceWidth, sourceHeight, posX, posY, width, height, kBlendAlpha, false, flip_);
  }
  // Comes last, so the node's own graphics land on top of the picture.
  QVDrawNode::render(dt);
}

bool QVNodeVideo::executeAction(int code, int, float x, float y, int button, int, int, int, int, int, wchar_t, int) {
  return reportPointerEvent(*this, code, x, y, button);
}
