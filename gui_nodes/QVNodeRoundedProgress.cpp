/*
 * Shows a deck's progress as an arc and turns clicks into slot values. updatePos and setCuePos
 * only store fractions; render does the drawing. When the arc is out of date it has redrawArc
 * paint a pie, at the angle from arcDegrees, into the node's texture, then draws the sel sprite
 * through that texture and puts the cue marks on top. executeAction reports the clicked angle and
 * leaves the progress itself untouched.
 */
#include "gui_nodes/QVNodeRoundedProgress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/QVParameterList.h"
#include "common/QVUtilities.h"
#include "gui/QVDrawContext.h"
#include "gui_nodes/QVSpriteDraw.h"
#include "opengl_directx/QVTexture.h"

QVNodeRoundedProgress::QVNodeRoundedProgress(QVNodeManager* manager, float scale, int id, int deck,
                                             int callbackId)
    : QVDrawNode(manager, nullptr, scale, id, deck, callbackId) {}

void QVNodeRoundedProgress::refreshCoordinates(CQVParameterList* attributes) {
  QVDrawNode::refreshCoordinates(attributes);
  if (attributes == nullptr) return;
  positions = attributes->GetInt("positions", -1);
  innerRadius = attributes->GetFloat("innerradius", -1);
  offsetAngle = attributes->GetFloat("offsetangle", 0);
  char name[16];
  for (int k = 0; k < kCueMarks; ++k) {
    Sprite& sprite = cueSprites[k];
    float* const fields[] = {&sprite.x, &sprite.y, &sprite.w, &sprite.h};
    char const letters[] = {'x', 'y', 'w', 'h'};
    for (int f = 0; f < 4; ++f) {
      // Array index 0 reads cue1x to cue1h, index 9 reads cue10x to cue10h. A missing attribute
      // becomes -1, and drawCueMarks takes a negative x as no sprite.
      std::snprintf(name, sizeof name, "cue%d%c", k + 1, letters[f]);
      *fields[f] = attributes->GetFloat(name, -1);
    }
  }
  needsRedraw = true;
  // An arc from 0 to 360 never equals -1, so redrawArc cannot skip. Otherwise a new inner radius
  // at an unchanged angle would keep the old picture.
  lastAngle = -1;
}

void QVNodeRoundedProgress::updatePos(float fraction) {
  progress = fraction;
  needsRedraw = true;
}

void QVNodeRoundedProgress::setCuePos(int mark, float fraction) {
  if (mark >= 0 && mark < kCueMarks) cuePos[mark] = fraction;
}

float QVNodeRoundedProgress::arcDegrees() const {
  float angle = progress * 360;
  if (positions > 1) {
    // Rounds down to whole steps: 8 positions give steps of 45 degrees, so progress 0.3 is 108
    // degrees and becomes 90.
    float const step = 360.0f / static_cast<float>(positions);
    angle = std::floor(angle / step) * step;
  }
  angle += offsetAngle;
  // One wrap is enough for progress 0 to 1 and an offset within one turn: 324 plus 90 is 414, then
  // 54. Exactly 360 stays, so a full arc does not collapse to 0.
  if (angle < 0) angle += 360;
  if (angle > 360) angle -= 360;
  return angle;
}

void QVNodeRoundedProgress::redrawArc() {
  createDrawContext(-1, -1);
  float const angle = arcDegrees();
  // updatePos requests a redraw on every call, but with few positions many fractions share one
  // angle, and the existing texture is then still right.
  if (angle == lastAngle && texture != nullptr && !textureDestroyed) return;
  lastAngle = angle;
  drawContext->clear();
  drawContext->setPenWidth(1);
  drawContext->setPenColor(0, 1, 0, 1);
  drawContext->setFillColor(1, 1, 1, 1);
  drawContext->beginPath();
  drawContext->drawFilledPieWithSize(0, 0, width, height, -90, angle);
  drawContext->fill();
  if (innerRadius > 0) {
    drawContext->setFillColor(0, 0, 0, 1);
    drawContext->drawFilledCircle(width / 2, height / 2, innerRadius);
  }
  updateTextureFromDrawContext();
}

void QVNodeRoundedProgress::drawCueMarks() {
  for (int k = 0; k < kCueMarks; ++k) {
    Sprite const& sprite = cueSprites[k];
    if (cuePos[k] <= 0 || sprite.x < 0) continue;
    double const turn = cuePos[k] * 360.0;
    // Adding 270 moves zero from the right to the top, with y growing downwards: a cue at 0.25
    // turns 90 degrees and lands on the right. The radius adds half the sprite's height, so the
    // mark sits just outside the box.
    double const a = (turn + 270.0) * M_PI / 180.0;
    double const radius = (width + sprite.h) / 2;
    float const cx = posX + width / 2 + static_cast<float>(std::cos(a) * radius);
    float const cy = posY + height / 2 + static_cast<float>(std::sin(a) * radius);
    drawSkinSprite(sprite.x, sprite.y, sprite.w, sprite.h, cx - sprite.w / 2, cy - sprite.h / 2,
                   static_cast<float>(turn));
  }
}

void QVNodeRoundedProgress::render(double dt) {
  if (shown == 0 || mainTexture == nullptr) return;
  if (hovered != 0) {
    drawNodeBackground(*this, overX, overY);
  } else {
    drawNodeBackground(*this, upX, upY);
  }
  if (needsRedraw || textureDestroyed || texture == nullptr) {
    redrawArc();
    needsRedraw = false;
  }
  if (texture != nullptr) {
    bool const hasMask = maskX > -1 && maskY > -1;
    mainTexture->drawRectInRectWithMask(selX, selY, width, height, posX, posY, texture, 0, 0,
                                        hasMask ? mainTexture : nullptr, maskX, maskY, 1, 1, 0);
  }
  drawCueMarks();
  QVDrawNode::render(dt);
}

bool QVNodeRoundedProgress::executeAction(int code, int, float x, float y, int button, int, int, int, int, int,
                                          wchar_t, int) {
  if (shown == 0) return false;
  if (code == kNodeButtonDown && button == 0) {
    // Counter-clockwise from the right, turned into clockwise from the top.
    double const ccw = getAngleOfLineWithHorizontalLine(width / 2, height / 2, x, y, true);
    // The right (0) gives 90 and value 250; the top (90) gives 0. Starting from 450 keeps the
    // dividend positive, as fmod keeps its sign.
    double const clockwiseFromTop = std::fmod(450.0 - ccw, 360.0);
    lastClickValue = std::clamp(static_cast<int>(std::lrint(clockwiseFromTop * 1000.0 / 360.0)), 0, 1000);
    handler(QVRoundedProgressSlots::kDown).callAction(lastClickValue, callbackId, deck, this);
    return true;
  }
  if (code == kNodeButtonUp && button == 0) {
    // The release repeats the value of the press, wherever the pointer is by then.
    handler(QVRoundedProgressSlots::kUp).callAction(lastClickValue, callbackId, deck, this);
    return true;
  }
  return code >= kNodeButtonDown && code <= kNodeCursorMoves;
}
