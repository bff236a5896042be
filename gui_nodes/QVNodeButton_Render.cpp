// Drawing a button on the render thread: the sprite of its state, then its caption (drawn
// into its own texture only when it changed), then its badge and children.
#include <algorithm>

#include "gui/QVDrawContext.h"
#include "gui_nodes/QVNodeButton.h"
#include "opengl_directx/QVTexture.h"

// Held wins over hover and hover over idle. A switch that is on takes the sel sprites with one
// text colour for all three states. The colour reaches the screen only when drawLabel rebuilds the
// caption, so a state change that brings another colour needs needsRedraw set as well.
QVNodeButton::Look QVNodeButton::chooseLook() const {
  bool const held = pressed[0] != 0 || pressed[1] != 0;
  bool const hover = (hovered != 0 && mouseOverEnabled) || mouseOverHeld;
  if (isSwitch && switched) {
    if (held) return {downSelX, downSelY, fontColorSwitched};
    if (hover) return {overSelX, overSelY, fontColorSwitched};
    return {selX, selY, fontColorSwitched};
  }
  // A switch that is off keeps its normal text colour while held; only a plain button takes
  // fontColorPressed.
  QVColorFloat const pressedText = isSwitch ? fontColor : fontColorPressed;
  if (held) return {downX, downY, pressedText};
  if (hover) return {overX, overY, fontColor};
  return {upX, upY, fontColor};
}

void QVNodeButton::render(double dt) {
  if (shown == 0 || mainTexture == nullptr) return;
  Look const look = chooseLook();
  // A sprite at the node's own place is already part of the background.
  if (look.spriteX != posX || look.spriteY != posY) {
    mainTexture->drawRectInRect(look.spriteX, look.spriteY, width, height, posX, posY, width, height, 0, false, false);
  }
  if (showLabel) drawLabel(look.text);
  drawBadge();
  QVDrawNode::render(dt);
}

void QVNodeButton::drawLabel(QVColorFloat const& colour) {
  createDrawContext(static_cast<int>(width), static_cast<int>(height));
  // A lost or missing texture forces a rebuild even when the caption is unchanged, since there is
  // nothing left to reuse.
  if (needsRedraw || textureDestroyed || texture == nullptr) {
    drawContext->clear();
    if (!transparent) {
      drawContext->setFillColor(backColor.r, backColor.g, backColor.b, backColor.a);
      drawContext->beginPath();
      drawContext->drawFilledRectWithSize(0, 0, width, height);
      drawContext->fill();
    }
    drawContext->setFontColor(colour.r, colour.g, colour.b, colour.a);
    drawContext->drawText(0, 0, caption, fontName, fontSize, static_cast<textStyle>(fontStyle),
                          static_cast<textAlign>(fontAlign), static_cast<int>(width), static_cast<int>(height));
    updateTextureFromDrawContext();
    needsRedraw = false;
  }
  if (texture != nullptr) texture->drawRectInRect(0, 0, width, height, posX, posY, width, height, 0, false, false);
}

void QVNodeButton::drawBadge() {
  if (badges <= 0 || badgeIndex < 0) return;
  // The badge sprites lie side by side, and an index past the last one shows the last. With badges
  // 4, badgeIndex 6 and badgeW 12.5 the index becomes 3, 37.5 is cut to 37, and the sprite starts
  // at badgeUpX + 37. Only the step is cut to a whole number, not badgeUpX.
  float const x = static_cast<float>(static_cast<int>(static_cast<float>(std::min(badgeIndex, badges - 1)) * badgeW)) +
                  badgeUpX;
  mainTexture->drawRectInRect(x, badgeUpY, badgeW, badgeH, posX + badgePosX, posY + badgePosY, badgeW, badgeH, 0,
                              false, false);
}
