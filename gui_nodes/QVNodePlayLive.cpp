/*
 * Paints a ring of ticks into a texture once and then only rotates that texture from frame to
 * frame, repainting when the play state, the skin attributes or the texture itself change.
 * updateState and refreshCoordinates just set needsRedraw; render does the painting, advances the
 * angle and fades the press flash. executeAction turns node events into calls on the button slots
 * and notes a held left button in pressed[0], which render reads to keep the flash alight.
 */
#include "gui_nodes/QVNodePlayLive.h"

#include <cmath>

#include "common/QVParameterList.h"
#include "common/QVUtilities.h"
#include "gui/QVDrawContext.h"
#include "gui_nodes/QVSpriteDraw.h"
#include "opengl_directx/QVTexture.h"

QVNodePlayLive::QVNodePlayLive(QVNodeManager* manager, float scale, int id, int deck, int callbackId)
    : QVDrawNode(manager, nullptr, scale, id, deck, callbackId) {
  setCanUseLearn(true);
  totalShortcutsKB = 1;
  totalShortcutsMIDI = 1;
  // Without attributes this still fills the trail gradient from the default colours; radius and
  // cursorSize stay 0 until the skin's attributes arrive.
  refreshCoordinates(nullptr);
}

void QVNodePlayLive::refreshCoordinates(CQVParameterList* attributes) {
  QVDrawNode::refreshCoordinates(attributes);
  if (attributes != nullptr) {
    radius = attributes->GetFloat("radius", 0);
    cursorSize = attributes->GetFloat("cursorsize", 0);
    cursorColor = attributes->GetColorFloat("cursorcolor", &cursorColor);
    trailCursorColor = attributes->GetColorFloat("trailcursorcolor", &trailCursorColor);
  }
  for (int i = 0; i < kTrailTicks; ++i) trailColors[i] = getGradientColor(trailCursorColor, cursorColor, kTrailTicks, i);
  needsRedraw = true;
}

void QVNodePlayLive::updateState(bool isPlaying) {
  // An unchanged state must leave here: falling through on repeated calls would keep setting the
  // angle back to zero and repaint the ring each time.
  if (isPlaying == playing) return;
  playing = isPlaying;
  ringRotation = 0;
  needsRedraw = true;
}

double QVNodePlayLive::drawnRotation() const { return std::ceil(ringRotation / kStepDegrees) * kStepDegrees; }

void QVNodePlayLive::redrawRing() {
  createDrawContext(-1, -1);
  drawContext->clear();
  drawContext->setPenWidth(2);
  float const cx = width / 2;
  float const cy = height / 2;
  for (int i = 0; i < kTicks; ++i) {
    // While stopped all ticks share cursorColor; while playing, ticks 0 to 31 take the gradient.
    QVColorFloat const& c = playing && i < kTrailTicks ? trailColors[i] : cursorColor;
    drawContext->setPenColor(c.r, c.g, c.b, c.a);
    // Counter-clockwise from the right on a screen whose y grows downwards.
    double const a = i * kStepDegrees * M_PI / 180.0;
    // Tick 16 is at 90 degrees, giving dx 0 and dy -1, so it points up. Each tick runs inwards
    // from radius by cursorSize.
    float const dx = static_cast<float>(std::cos(a));
    float const dy = -static_cast<float>(std::sin(a));
    float const inner = radius - cursorSize;
    drawContext->beginPath();
    drawContext->drawLine(cx + dx * radius, cy + dy * radius, cx + dx * inner, cy + dy * inner);
    drawContext->stroke();
  }
  updateTextureFromDrawContext();
  // A fresh picture starts from angle zero, so a repaint during play also restarts the turn.
  ringRotation = 0;
}

void QVNodePlayLive::render(double dt) {
  if (shown == 0 || mainTexture == nullptr) return;
  // The remainder keeps the angle below 360 however long the deck plays. A 10 ms frame adds 1.8
  // degrees.
  if (playing) ringRotation = std::fmod(ringRotation + dt * kDegreesPerSecond, 360.0);
  // Holding the left button keeps refilling the flash, so the countdown starts at release. It
  // stops once the value is negative.
  if (pressed[0] != 0) {
    pressFlash = kFlashSeconds;
  } else if (pressFlash >= 0) {
    pressFlash -= dt;
  }
  drawNodeBackground(*this, upX, upY);
  if (needsRedraw || textureDestroyed || texture == nullptr) {
    redrawRing();
    needsRedraw = false;
  }
  if (texture != nullptr) {
    texture->drawRect(0, 0, width, height, posX, posY, 1, 1, 1, static_cast<float>(drawnRotation()), 1, false);
  }
  // Doubling maps the half second to a strength of 1 falling to 0: with 0.25 s left the value is
  // 0.5.
  if (pressFlash > 0) drawSkinSprite(downX, downY, width, height, posX, posY, 0, static_cast<float>(2 * pressFlash));
  QVDrawNode::render(dt);
}

void QVNodePlayLive::call(int slot) { handler(slot).callAction(-1, callbackId, deck, this); }

bool QVNodePlayLive::executeAction(int code, int value, float, float, int button, int, int, int, int, int, wchar_t,
                                   int) {
  if (enabled == 0) return false;
  switch (code) {
    case kNodeButtonDown:
      if (button == 0) pressed[0] = 1;
      call(button == 0 ? QVButtonSlots::kLeftDown : QVButtonSlots::kRightDown);
      return true;
    case kNodeButtonUp:
      if (button == 0) pressed[0] = 0;
      call(button == 0 ? QVButtonSlots::kLeftUp : QVButtonSlots::kRightUp);
      return true;
    case kNodeDoubleClick:
      call(QVButtonSlots::kDoubleClick);
      return true;
    case kNodeMidi:
      // A note presses while held; a controller message is a whole click.
      if (midiIsKey) {
        call(value > 0 ? QVButtonSlots::kLeftDown : QVButtonSlots::kLeftUp);
        return true;
      }
      [[fallthrough]];
    // Shortcuts and MIDI call the slots without touching pressed[0], so they do not start the
    // flash.
    case kNodeShortcut:
      call(QVButtonSlots::kLeftDown);
      call(QVButtonSlots::kLeftUp);
      return true;
    case kNodeCursorEnters:
    case kNodeCursorLeaves:
    case kNodeCursorMoves:
      return true;
    default:
      return false;
  }
}
