/*
 * Sizes a box around the hint text, paints box and text into the node's own canvas, and times how
 * long it stays visible. setHint measures a new text and feeds the resulting geometry through
 * refreshCoordinates, which marks the canvas stale; the next visible render repaints it, and later
 * frames reuse the texture. render also drives the clock, so the hint ages only while frames are
 * drawn.
 */
#include "gui_nodes/QVNodeHint.h"

#include <cmath>
#include <string>

#include "common/QVParameterList.h"
#include "common/TextAttributes.h"
#include "gui/QVDrawContext.h"
#include "gui_nodes/QVSpriteDraw.h"
#include "opengl_directx/QVTexture.h"

namespace {

std::string rounded(float value) { return std::to_string(std::lrintf(value)); }

}  // namespace

QVNodeHint::QVNodeHint(QVNodeManager* nodeManager, float nodeScale)
    : QVDrawNode(nodeManager, nullptr, nodeScale, -1, -1, -1) {}

// Each side of the text gets one inset: a text 80 wide and 12 high makes a box of 92 by 20. The
// same text again skips the layout and only restarts the clock.
void QVNodeHint::setHint(QVString const& text) {
  if (!(text == text_)) {
    text_ = text;
    float textWidth = 0;
    QVDrawContext::measureTextStatic(text_, fontName_, hintFontSize_, static_cast<textStyle>(fontStyle_), textWidth,
                                     textHeight_, scale);
    // Placed through the same attributes a skin gives, so the node is reset (hidden, not
    // pressed) and redrawn before it is shown.
    CQVParameterList attributes;
    attributes.Add("posx", rounded(posX).c_str());
    attributes.Add("posy", rounded(posY).c_str());
    attributes.Add("width", rounded(textWidth + 2.0f * static_cast<float>(insetX_)).c_str());
    attributes.Add("height", rounded(textHeight_ + 2.0f * static_cast<float>(insetY_)).c_str());
    attributes.Add("hidden", "true");
    // Every new text puts these two colours back, so colours given through refreshCoordinates last
    // only until the text changes.
    attributes.Add("backcolor", "#000000B0");
    attributes.Add("fontcolor", "#FFFFFFFF");
    attributes.Add("zorder", "1000000");
    refreshCoordinates(&attributes);
  }
  visibleTime_ = 0;
}

void QVNodeHint::refreshCoordinates(CQVParameterList* attributes) {
  QVDrawNode::refreshCoordinates(attributes);
  if (attributes == nullptr) return;
  backColor_ = attributes->GetColorFloat("backcolor", &backColor_);
  fontColor_ = attributes->GetColorFloat("fontcolor", &fontColor_);
  // setHint passes no font size, so 0 stands for absent and the current size stays.
  float const size = attributes->GetFloat("fontsize", 0);
  if (size > 0) hintFontSize_ = size;
  needsRedraw_ = true;
}

void QVNodeHint::show(int value, bool recurse) {
  // Every showing counts its own 3 seconds, also when the text did not change.
  if (value != 0) visibleTime_ = 0;
  QVDrawNode::show(value, recurse);
}

void QVNodeHint::advanceTime(double dt) {
  if (shown == 0 || visibleTime_ < 0) return;
  visibleTime_ += dt;
  // With frames of 1 second the hint is still visible at 3.0 and goes at 4.0. The -1 stops the
  // count until setHint or a non-zero show sets it to 0.
  if (visibleTime_ > kVisibleSeconds) {
    visibleTime_ = -1;
    QVDrawNode::show(0, false);
  }
}

void QVNodeHint::redraw() {
  createDrawContext(-1, -1);
  // The canvas is reused and the default box colour is translucent, so the old text would show
  // through without this.
  drawContext->clear();
  drawContext->setFillColor(backColor_.r, backColor_.g, backColor_.b, backColor_.a);
  drawContext->beginPath();
  drawContext->drawFilledRectWithSize(0, 0, width, height);
  drawContext->fill();
  drawContext->setPenColor(0.35f, 0.35f, 0.35f, 1.0f);
  drawContext->beginPath();
  drawContext->drawRectWithSize(0, 0, width, height);
  drawContext->stroke();
  drawContext->setFontColor(fontColor_.r, fontColor_.g, fontColor_.b, fontColor_.a);
  drawContext->drawTextInRect(static_cast<float>(insetX_), static_cast<float>(insetY_),
                              width - static_cast<float>(insetX_), height - static_cast<float>(insetY_), text_,
                              fontName_, hintFontSize_, static_cast<textStyle>(fontStyle_));
  updateTextureFromDrawContext();
  needsRedraw_ = false;
}

void QVNodeHint::render(double dt) {
  bool const wasDestroyed = textureDestroyed;
  textureDestroyed = false;
  if (shown == 0) return;
  if (mainTexture != nullptr) {
    if (needsRedraw_ || wasDestroyed || texture == nullptr) redraw();
    // In skin pixels like every control: the canvas holds premultiplied colours.
    if (texture != nullptr)
      texture->drawRectInRect(0, 0, width, height, posX, posY, width, height, kBlendPremultipliedAlpha, false, false);
  }
  // Runs after drawing, so the frame that passes the limit still shows the hint, and time counts
  // even without a skin picture.
  advanceTime(dt);
}

// Claims this range of mouse codes without acting on them; other codes are refused.
bool QVNodeHint::executeAction(int code, int, float, float, int, int, int, int, int, int, wchar_t, int) {
  return code >= kNodeButtonDown && code <= kNodeCursorMoves;
}
