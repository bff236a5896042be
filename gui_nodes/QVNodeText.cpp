/*
 * Draws a caption into a texture of its own and shows a window onto it, which can scroll when the
 * text is too long. A new caption is only stored at first; render() picks it up, lays it out in
 * one of three ways, advances the scroll and draws the visible part. Mouse presses leave a request
 * that render() takes up, so event handling does not move the scroll itself.
 */
#include "gui_nodes/QVNodeText.h"

#include <algorithm>
#include <cmath>

#include "common/QVParameterList.h"
#include "common/QVUtilities.h"
#include "gui/QVDrawContext.h"
#include "gui_nodes/QVSpriteDraw.h"
#include "opengl_directx/QVTexture.h"

QVNodeText::QVNodeText(QVNodeManager* manager, QVDrawNode* parent, float scale, int id, int deck, int callbackId)
    : QVDrawNode(manager, parent, scale, id, deck, callbackId) {}

void QVNodeText::refreshCoordinates(CQVParameterList* attributes) {
  QVDrawNode::refreshCoordinates(attributes);
  if (attributes == nullptr) return;
  testAlignment = attributes->GetBool("testalign", false);
  multiline = attributes->GetBool("multiline", false);
  text.read(*attributes);
  QVString const skinCaption = attributes->GetStr("caption", QVString());
  // An empty skin caption does not wipe out one that was set earlier.
  if (!skinCaption.isEmpty()) setCaption(skinCaption);
  // Font, colours or size may differ even when the words don't, so a redraw is forced.
  caption_.markChanged();
}

void QVNodeText::setCaption(QVString const& newCaption) {
  caption_.set(newCaption);
}

bool QVNodeText::executeAction(int code, int, float, float, int button, int, int, int, int, int, wchar_t, int) {
  using namespace QVTextSlots;
  if (code == kNodeButtonDown || code == kNodeButtonUp) {
    bool const down = code == kNodeButtonDown;
    if (button == 0) handler(down ? kLeftDown : kLeftUp).callAction(-1, callbackId, deck, this);
    if (button == 1) handler(down ? kRightDown : kRightUp).callAction(-1, callbackId, deck, this);
    // Pressing either button asks for one more pass of the text; releasing it does not.
    if (down && (button == 0 || button == 1)) replayRequested_.store(true);
    return true;
  }
  // The other mouse events in this range of codes are taken without calling a handler.
  return code >= kNodeDoubleClick && code <= kNodeCursorMoves;
}

void QVNodeText::redrawSingleLine() {
  // An empty caption takes no room (the measure would still give a line's height); its canvas
  // needs a size all the same.
  textWidth_ = textHeight_ = 0;
  if (!drawnCaption_.isEmpty()) {
    QVDrawContext::measureTextStatic(drawnCaption_, text.fontName, text.fontSize, text.style, textWidth_, textHeight_,
                                     scale);
  }
  if (textWidth_ <= 0) textWidth_ = 4;
  if (textHeight_ <= 0) textHeight_ = 4;
  // Rounded up because the canvas size is cut to an int: a width of 50.2 becomes 51 instead of
  // losing its last part.
  textWidth_ = std::ceil(textWidth_);
  textHeight_ = std::ceil(textHeight_);
  createDrawContext(static_cast<int>(textWidth_), static_cast<int>(textHeight_));
  text.paintBackground(*drawContext, textWidth_, textHeight_);
  drawContext->drawText(0, 0, drawnCaption_, text.fontName, text.fontSize, text.style, alignNone, 0, 0);
  updateTextureFromDrawContext();
  alignBoxInBox(text.align, width, height, textWidth_, textHeight_, drawX_, drawY_, posX, posY);
  // An overlong caption shows its beginning, whatever the alignment.
  bool const overlong = textWidth_ > width;
  // Must follow alignBoxInBox(), whose result it replaces.
  if (overlong) drawX_ = posX;
  // The distance to scroll is the part that doesn't fit: a text 150 wide in a node of 100 gives
  // 50.
  scroll_.reset(textWidth_ - width, overlong && allowScrolling_.load() != 0);
}

void QVNodeText::redrawMultiline() {
  createDrawContext(-1, -1);
  text.paintBackground(*drawContext, width, height);
  drawContext->drawTextInRect(0, 0, width, height, drawnCaption_, text.fontName, text.fontSize, text.style);
  updateTextureFromDrawContext();
  drawX_ = posX;
  drawY_ = posY;
  textWidth_ = width;
  textHeight_ = height;
  // The canvas is the node's own box, so there is nothing to scroll to.
  scroll_.reset(0, false);
}

// A skin designer's aid: one sample text in every alignment over a half-red box.
void QVNodeText::redrawAlignmentTest() {
  QVString const sample = "Text pt. test (normal)";
  QVString const font = "Arial";
  float const size = 24;
  float w = 0, h = 0;
  QVDrawContext::measureTextStatic(sample, font, size, styleItalicBold, w, h, scale);
  // The canvas is four texts wide and five high, which leaves room between the samples.
  textWidth_ = std::ceil(std::max(w, 1.0f) * 4);
  textHeight_ = std::ceil(std::max(h, 1.0f) * 5);
  createDrawContext(static_cast<int>(textWidth_), static_cast<int>(textHeight_));
  drawContext->clearToBlack();
  drawContext->setFillColor(1, 0, 0, 0.5f);
  drawContext->beginPath();
  drawContext->drawFilledRect(0, 0, textWidth_, textHeight_);
  drawContext->fill();
  drawContext->setFontColor(1, 0.5f, 0, 1);
  drawContext->drawText(0, 0, sample, font, size, styleItalicBold, alignNone, 0, 0);
  // Relies on the alignment values following one another without gaps from alignCenter to
  // alignTopLeft.
  for (int align = alignCenter; align <= alignTopLeft; ++align) {
    drawContext->drawText(0, 0, sample, font, size, styleItalicBold, static_cast<textAlign>(align),
                          static_cast<int>(textWidth_), static_cast<int>(textHeight_));
  }
  updateTextureFromDrawContext();
  drawX_ = posX;
  drawY_ = posY;
  scroll_.reset(0, false);
}

void QVNodeText::redraw() {
  if (testAlignment) {
    redrawAlignmentTest();
  } else if (multiline) {
    redrawMultiline();
  } else {
    redrawSingleLine();
  }
}

void QVNodeText::drawVisiblePart() {
  float offset = scroll_.offset();
  float x = drawX_;
  float y = drawY_;
  // Still text sits on whole pixels so that it stays sharp; moving text keeps its fractions
  // so that the motion stays smooth.
  if (!scroll_.scrolling()) {
    offset = std::round(offset);
    x = std::round(x);
    y = std::round(y);
  }
  bool const shownWhole = testAlignment;
  // A text 150 wide in a node of 100 shows 100; one 60 wide is drawn at 60 and not stretched. The
  // alignment test may run beyond the node.
  float const w = shownWhole ? textWidth_ : std::min(width, textWidth_);
  float const h = shownWhole ? textHeight_ : std::min(height, textHeight_);
  texture->drawRectInRect(offset, 0, w, h, x, y, w, h, kBlendPremultipliedAlpha, false, false);
}

void QVNodeText::render(double dt) {
  if (shown == 0 || mainTexture == nullptr) return;
  // takeIfChanged() stands first so that it runs on each frame that gets this far, and
  // drawnCaption_ is current before any redraw.
  if (caption_.takeIfChanged(drawnCaption_) || textureDestroyed || texture == nullptr) redraw();
  if (texture != nullptr) {
    // Comes after redraw(), which resets the scroll and would undo the replay. The exchange reads
    // and clears the request in one step, so a press arriving just afterwards is kept for the next
    // frame.
    if (replayRequested_.exchange(false)) scroll_.replayOnePass();
    scroll_.step(dt);
    drawVisiblePart();
  }
  QVDrawNode::render(dt);
}
