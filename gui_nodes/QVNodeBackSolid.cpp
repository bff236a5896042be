/*
 * Paints a rectangle of one colour into the node's own canvas and draws that canvas each frame.
 * refreshCoordinates stores the colour and radius and raises changed_; render repaints only when
 * that flag is up or the texture is missing, then draws. Pointer events go straight to
 * reportPointerEvent, without a test of whether the node is shown.
 */
#include "gui_nodes/QVNodeBackSolid.h"

#include "common/QVParameterList.h"
#include "gui/QVDrawContext.h"
#include "gui_nodes/QVPointerEventReport.h"
#include "gui_nodes/QVSpriteDraw.h"
#include "opengl_directx/QVTexture.h"

QVNodeBackSolid::QVNodeBackSolid(QVNodeManager* manager, QVDrawNode* parent, float scale, int id, int deck,
                                 int callbackId)
    : QVDrawNode(manager, parent, scale, id, deck, callbackId) {}

void QVNodeBackSolid::refreshCoordinates(CQVParameterList* attributes) {
  QVDrawNode::refreshCoordinates(attributes);
  // Without attributes the colour and radius stay, and this class asks for no repaint.
  if (attributes == nullptr) return;
  color = attributes->GetColorFloat("color", nullptr);
  cornerRadius = attributes->GetFloat("roundrectradius", 0.0f);
  changed_ = true;
}

void QVNodeBackSolid::redraw() {
  changed_ = false;
  createDrawContext(-1, -1);
  drawContext->clear();
  drawContext->setFillColor(color.r, color.g, color.b, color.a);
  drawContext->beginPath();
  // A radius of one pixel or less would round nothing visible; a plain rectangle is exact.
  if (cornerRadius <= 1.0f) {
    drawContext->drawFilledRectWithSize(0, 0, width, height);
    drawContext->fill();
  } else {
    drawContext->drawFilledRoundRectWithSize(0, 0, width, height, cornerRadius, 0);  // fills its own path
  }
  updateTextureFromDrawContext();
}

void QVNodeBackSolid::render(double dt) {
  if (shown == 0 || mainTexture == nullptr) return;
  // A lost texture is repainted from the stored colour and radius, so no new attributes are
  // needed.
  if (changed_ || textureDestroyed || texture == nullptr) redraw();
  drawNodeCanvas(*this);
  QVDrawNode::render(dt);
}

bool QVNodeBackSolid::executeAction(int code, int, float x, float y, int button, int, int, int, int, int, wchar_t, int) {
  return reportPointerEvent(*this, code, x, y, button);
}
