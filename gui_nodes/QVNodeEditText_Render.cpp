// Drawing the text entry on the render thread, and its two clocks: the caret's blink and the
// automatic Enter, both counted in the frame times the render loop passes in.
#include <algorithm>
#include <cmath>

#include "common/QVUtilities.h"
#include "gui/QVDrawContext.h"
#include "gui_nodes/QVKeyCodes.h"
#include "gui_nodes/QVNodeEditText.h"
#include "opengl_directx/QVTexture.h"

void QVNodeEditText::render(double dt) {
  if (shown == 0 || mainTexture == nullptr) return;
  createDrawContext(static_cast<int>(width), static_cast<int>(height));
  // Read before the timers run, which may still turn it on when the caret blinks.
  bool rebuild = textChanged || needsRedraw || textureDestroyed || texture == nullptr;
  advanceTimers(dt, rebuild);
  if (rebuild) rebuildDrawing();
  if (texture != nullptr) {
    float const w = std::min(width, textWidth);
    float const h = std::min(height, textHeight);
    texture->drawRectInRect(0, 0, w, h, static_cast<float>(std::lrintf(drawX)), static_cast<float>(std::lrintf(drawY)),
                            w, h, 0, false, false);
  }
  // Below zero no countdown runs. The clock advances only in frames that get this far, so it
  // stands still while the node is hidden.
  if (autoEnterTime >= 0) {
    autoEnterTime += dt;
    if (autoEnterTime >= kAutoEnterSeconds) {
      // Stopped before the call, so one pause sends one Enter, and a countdown started by the
      // handler is not wiped out afterwards.
      autoEnterTime = -1;
      handler(QVEditTextSlots::kKey).callKey(kKeyEnter, 0, this);
    }
  }
  QVDrawNode::render(dt);
}

void QVNodeEditText::advanceTimers(double dt, bool& rebuild) {
  if (blinkTime < 0) return;
  blinkTime += static_cast<float>(dt);
  if (blinkTime >= blinkPeriod) {
    // Set to zero instead of subtracting the period, so a long frame flips the caret once and not
    // several times. At 0.5 a full on and off cycle takes about a second.
    blinkTime = 0;
    caretVisible = !caretVisible;
    rebuild = true;
  }
}

void QVNodeEditText::rebuildDrawing() {
  // Must come before the caret is drawn: it resizes charPositions and clamps the caret that
  // indexes them.
  if (textChanged) computeStringSizeAfterChar();
  float measuredWidth = 0;
  float measuredHeight = 0;
  measure_(text, fontName, fontSize, static_cast<textStyle>(fontStyle), measuredWidth, measuredHeight, scale);
  textWidth = measuredWidth + 4;
  QVDrawContext& canvas = *drawContext;
  canvas.clear();
  if (!transparent) {
    canvas.setFillColor(backColor.r, backColor.g, backColor.b, backColor.a);
    canvas.beginPath();
    canvas.drawFilledRectWithSize(0, 0, width, height);
    canvas.fill();
  }
  // A text wider than the entry slides left so that its end, where typing happens, shows.
  float const shift = std::min(0.0f, width - textWidth);
  if (caretVisible) {
    // The caret shares the text's shift. With width 100 and a measured width of 120, textWidth is
    // 124 and the shift -24, so a caret at the end stands at 96, inside the entry.
    float const x = static_cast<float>(std::lrintf(charPositions[static_cast<size_t>(caret)])) + shift;
    canvas.setPenColor(fontColor.r, fontColor.g, fontColor.b, fontColor.a);
    canvas.setPenWidth(1);
    canvas.beginPath();
    canvas.drawLine(x, 0, x, height);
    canvas.stroke();
  }
  canvas.setFontColor(fontColor.r, fontColor.g, fontColor.b, fontColor.a);
  canvas.drawText(shift, (height - measuredHeight) / 2, text, fontName, fontSize, static_cast<textStyle>(fontStyle),
                  alignNone, 0, 0);
  // The text is already centred vertically within the canvas, so the box handed to the alignment
  // has the entry's full height.
  textHeight = height;
  updateTextureFromDrawContext();
  needsRedraw = false;
  alignBoxInBox(fontAlign, width, height, std::min(textWidth, width), textHeight, drawX, drawY, posX, posY);
  if (textWidth > width) drawX = posX;
}
