// Drawing the slider and the knob on the render thread. Everything comes from the skin image
// except three canvases of the control's own (the knob's value-ring mask, the track slider's
// waveform overview and its marker layer), each redrawn and uploaded only when it changed.
// Angles are degrees clockwise on screen from the right: 0 right, 90 down, 270 up.
#include <algorithm>
#include <cmath>

#include "gui/QVDrawContext.h"
#include "gui/QVWaveformDrawing.h"
#include "gui_nodes/QVNodeSliderKnob.h"
#include "opengl_directx/QVTexture.h"

namespace {

constexpr float kLabelFontSize = 8.0f;
constexpr float kLabelBoxAlpha = 0.66f;

// Canvas of the node's logical size at its scale, made again when either changed; true
// when it was made.
bool ensureCanvas(QVDrawContext*& canvas, float width, float height, float scale) {
  // The size is cut to whole logical units before it is scaled: a width of 60.5 at scale 1.5 gives
  // w = 60 and an expected canvas width of 90 pixels.
  int const w = static_cast<int>(width);
  int const h = static_cast<int>(height);
  if (canvas != nullptr && canvas->getScale() == scale &&
      canvas->getWidth() == std::lrintf(static_cast<float>(w) * scale) &&
      canvas->getHeight() == std::lrintf(static_cast<float>(h) * scale)) {
    return false;
  }
  // The caller's own pointer is replaced and the old drawing is lost with it. That is why a true
  // result must lead to a redraw, and both callers raise their changed flag on it.
  delete canvas;
  canvas = new QVDrawContext(w, h, scale);
  return true;
}

void uploadCanvas(QVTexture*& texture, QVDrawContext& canvas, float width, float height, float scale) {
  // The texture is made on first use and refilled after that. If it can't be made, the pointer
  // stays null, which the callers test before they draw with it.
  if (texture == nullptr) texture = QVTexture::createTexture(1, scale);
  if (texture == nullptr) return;
  texture->initWithOrRefreshData(canvas.getDataAlwaysInRGBA(false), static_cast<int>(width * scale),
                                 static_cast<int>(height * scale), kPixelFormatBGRA, 0);
}

}  // namespace

void QVNodeSliderKnob::render(double dt) {
  if (shown == 0) return;
  if (isKnob) {
    renderKnob(dt);
  } else {
    renderSlider(dt);
  }
  QVDrawNode::render(dt);
}

// --- Knob ---

void QVNodeSliderKnob::renderKnob(double) {
  // The ring goes under the indicator, so it is drawn first. Without a skin image nothing is drawn
  // and lastDrawnAngle keeps its old value.
  if (mainTexture == nullptr) return;
  bool const active = hovered != 0 || leftHeld();
  float const spriteX = active ? overX : upX;
  float const spriteY = active ? overY : upY;
  // A source position equal to the node's own position counts as "no separate picture for this
  // state", and the draw is skipped.
  if (spriteX != posX || spriteY != posY) {
    mainTexture->drawRectInRect(spriteX, spriteY, width, height, posX, posY, width, height, 0, false, false);
  }
  double const theta = needleAngle();
  if (selX != posX || selY != posY) renderKnobRing();
  renderKnobIndicator(active, theta);
  // Both helpers compare theta with lastDrawnAngle to decide whether to redraw. Storing it before
  // they have run would leave the previous angle's picture on screen.
  lastDrawnAngle = theta;
}

void QVNodeSliderKnob::renderKnobRing() {
  // A new canvas is empty, so it has to be drawn even when the needle hasn't moved.
  if (ensureCanvas(knobMaskCanvas_, width, height, scale)) ringChanged = true;
  double const theta = needleAngle();
  if (theta != lastDrawnAngle || ringChanged) {
    QVDrawContext& canvas = *knobMaskCanvas_;
    canvas.clear();
    canvas.setFillColor(1, 1, 1, 1);
    // The part of the circle the knob can't reach is centred on the bottom. With rotation 270 the
    // gap is 90 degrees, so the start is 90 + 45 = 135 (lower left) and the end is 135 + 270 =
    // 405, the same as 45 (lower right).
    double const start = 90.0 + (360.0 - rotation) / 2.0;
    double pieStart = start;
    double sweep = angle;
    if (drawsSymmetric()) {
      // Lit from the top to the needle, on whichever side the needle is.
      bool const pastTop = angle >= rotation / 2.0;
      // The sweep is kept positive by starting from whichever end comes first clockwise. Past the
      // top, theta 335 gives a pie from 270 over 65 degrees; before it, theta 200 gives a pie from
      // 200 over 70.
      pieStart = pastTop ? 270.0 : theta;
      sweep = pastTop ? theta - 270.0 : 270.0 - theta;
    }
    if (sweep > 0) {
      canvas.beginPath();
      canvas.drawFilledPieWithSize(0, 0, width, height, static_cast<float>(pieStart), static_cast<float>(sweep));
      canvas.fill();
    }
    // Black painted over the middle of the white pie leaves a white ring from innerRadius
    // outwards. It must follow the pie, which would otherwise cover it.
    if (innerRadius > 0) {
      canvas.setFillColor(0, 0, 0, 1);
      canvas.drawFilledCircle(width / 2, height / 2, innerRadius);
    }
    uploadCanvas(knobMaskTexture_, canvas, width, height, scale);
    ringChanged = false;
  }
  if (knobMaskTexture_ == nullptr) return;
  // The optional second mask is another area of the skin image. Both coordinates must be above -1
  // for it to be used.
  bool const secondMask = progressMaskX > -1 && progressMaskY > -1;
  mainTexture->drawRectInRectWithMask(selX, selY, width, height, posX, posY, knobMaskTexture_, 0, 0,
                                      secondMask ? mainTexture : nullptr, progressMaskX, progressMaskY, 1, 1, 0);
}

// The indicator takes one of three forms. With cursorSize above zero a dot or line is drawn on the
// control's own canvas; otherwise a skin sprite narrower than half the knob is moved around a
// circle, and a wider one is centred and turned.
void QVNodeSliderKnob::renderKnobIndicator(bool active, double theta) {
  // Screen y grows downwards, so a plain sine gives clockwise angles: at theta 90 the point lies
  // radius below the centre.
  double const radians = theta * M_PI / 180.0;
  float const c = static_cast<float>(std::cos(radians));
  float const s = static_cast<float>(std::sin(radians));
  if (cursorSize > 0) {
    createDrawContext(static_cast<int>(width), static_cast<int>(height));
    if (theta != lastDrawnAngle || texture == nullptr || textureDestroyed) {
      QVDrawContext& canvas = *drawContext;
      canvas.clear();
      QVColorFloat const colour = active ? focusedCursorColor : cursorColor;
      float const px = width / 2 + radius * c;
      float const py = height / 2 + radius * s;
      if (useLine) {
        canvas.setPenColor(colour.r, colour.g, colour.b, colour.a);
        canvas.setPenWidth(lineWidth);
        // The line runs inwards from the circle of the given radius, with cursorSize as its
        // length: radius 20 and cursorSize 8 draw from 20 to 12 units off the centre.
        float const inner = radius - static_cast<float>(cursorSize);
        canvas.beginPath();
        canvas.drawLine(px, py, width / 2 + inner * c, height / 2 + inner * s);
        canvas.stroke();
      } else {
        canvas.setFillColor(colour.r, colour.g, colour.b, colour.a);
        canvas.drawFilledCircle(px, py, static_cast<float>(cursorSize));
      }
      updateTextureFromDrawContext();
    }
    if (texture != nullptr) texture->drawRectInRect(0, 0, width, height, posX, posY, width, height, 0, false, false);
    return;
  }
  if (cursorWidth <= 0 || cursorHeight <= 0) return;
  float const spriteX = static_cast<float>(active ? cursorOverX : cursorUpX);
  float const spriteY = static_cast<float>(active ? cursorOverY : cursorUpY);
  float const cw = static_cast<float>(cursorWidth);
  float const ch = static_cast<float>(cursorHeight);
  if (cursorWidth < width / 2) {
    // Half the sprite is taken off so that its middle, not its corner, sits on the circle. The
    // sprite itself is not turned here.
    float const x = posX + width / 2 + radius * c - static_cast<float>(cursorWidth / 2);
    float const y = posY + height / 2 + radius * s - static_cast<float>(cursorHeight / 2);
    mainTexture->drawRectInRect(spriteX, spriteY, cw, ch, x, y, cw, ch, 0, false, false);
    return;
  }
  float const x = posX + (width - cw) / 2;
  float const y = posY + (height - ch) / 2;
  // With rotation 270 a needle at the top (theta 270) gives 90 + 270 = 360, a full turn, so the
  // sprite appears as it stands in the skin.
  float const turn = static_cast<float>((360.0 - rotation) + theta);
  bool const masked = maskX > -1 && maskY > -1;
  mainTexture->drawRectInRectWithMask(spriteX, spriteY, cw, ch, x, y, masked ? mainTexture : nullptr, maskX, maskY,
                                      nullptr, 0, 0, 1, 1, turn);
}

// --- Slider ---

void QVNodeSliderKnob::renderSlider(double) {
  // Later layers cover earlier ones: background, waveform overview, lit part, markers, and the
  // thumb last so that nothing hides it.
  if (mainTexture == nullptr) return;
  bool const active = hovered != 0 || leftHeld();
  float const spriteX = active ? overX : upX;
  float const spriteY = active ? overY : upY;
  if (spriteX != posX || spriteY != posY) {
    mainTexture->drawRectInRect(spriteX, spriteY, width, height, posX, posY, width, height, 0, false, false);
  }
  if (!overview.empty()) {
    createDrawContext(static_cast<int>(width), static_cast<int>(height));
    if (overviewChanged || texture == nullptr || textureDestroyed) {
      updateWholeWaveformDisplay(drawContext, static_cast<int>(width), static_cast<int>(height), overview.data(),
                                 static_cast<int>(overview.size()), dataColor.r, dataColor.g, dataColor.b,
                                 dataColor.a);
      updateTextureFromDrawContext();
      overviewChanged = false;
    }
    if (texture != nullptr) {
      float const w = static_cast<float>(drawContextWidth);
      float const h = static_cast<float>(drawContextHeight);
      texture->drawRectInRect(0, 0, w, h, posX, posY, w, h, 0, false, false);
    }
  }
  // The lit picture is compared with the sprite just drawn, not with the node's position as for
  // the knob. When they are the same area, drawing it again would change nothing.
  if (selX != spriteX || selY != spriteY) renderSliderLitPart();
  if (hasMarkers && width > height) renderMarkers();
  float const thumbX = static_cast<float>(hovered != 0 ? cursorOverX : cursorUpX);
  float const thumbY = static_cast<float>(hovered != 0 ? cursorOverY : cursorUpY);
  // A negative source coordinate or an empty size means the slider has no thumb.
  if (thumbX >= 0 && thumbY >= 0 && cursorWidth > 0 && cursorHeight > 0) {
    float const cw = static_cast<float>(cursorWidth);
    float const ch = static_cast<float>(cursorHeight);
    float const along = static_cast<float>(thumbOffset);
    mainTexture->drawRectInRect(thumbX, thumbY, cw, ch, posX + (horizontal ? along : 0),
                                posY + (horizontal ? 0 : along), cw, ch, 0, false, false);
  }
}

void QVNodeSliderKnob::renderSliderLitPart() {
  float const size = horizontal ? width : height;
  // The lit part ends under the middle of the thumb: an offset of 30 with a thumb 10 long gives
  // 35.
  float const c = static_cast<float>(thumbOffset + (horizontal ? cursorWidth : cursorHeight) / 2);
  float const m = size / 2;
  float from = 0;
  float to = 0;
  // A symmetric slider lights from its middle to the thumb, with one unit of slack either side.
  // For a size of 100, c = 60 lights 50 to 60, c = 40 lights 40 to 50, and c = 51 lights nothing.
  if (drawsSymmetric()) {
    if (c > m + 1) {
      from = m;
      to = c;
    } else if (c < m - 1) {
      from = c;
      to = m;
    }
  } else {
    // The lit part grows from the minimum's end: left, or the bottom of a vertical slider.
    bool const fromStart = horizontal != reversed;
    // With size 100 and c = 30, a plain horizontal slider lights 0 to 30 and a plain vertical one
    // 30 to 100; reversed swaps the two cases.
    from = fromStart ? 0 : c;
    to = fromStart ? c : size;
  }
  // This also catches the symmetric slider near its middle, where both ends are still 0.
  if (to <= from) return;
  if (horizontal) {
    // Source and target are shifted by the same amount, so the lit picture is uncovered in place
    // rather than moved or stretched.
    mainTexture->drawRectInRect(selX + from, selY, to - from, height, posX + from, posY, to - from, height, 0, false,
                                false);
  } else {
    mainTexture->drawRectInRect(selX, selY + from, width, to - from, posX, posY + from, width, to - from, 0, false,
                                false);
  }
}

void QVNodeSliderKnob::renderMarkers() {
  if (ensureCanvas(markerCanvas_, width, height, scale)) markersChanged = true;
  if (markersChanged || markerTexture_ == nullptr) {
    QVDrawContext& canvas = *markerCanvas_;
    canvas.clear();
    for (TTrackMarker const& marker : markers) {
      // The end markers of loops get neither a line nor a label.
      if (marker.kind == TTrackMarker::kSavedLoopEnd || marker.kind == TTrackMarker::kActiveLoopEnd) continue;
      float const* colour = marker.colour;
      canvas.setPenColor(colour[0], colour[1], colour[2], colour[3]);
      canvas.setPenWidth(static_cast<float>(marker.penWidth));
      // Scaling by width - 2 keeps the line at position 1 inside the canvas: for width 300 the
      // columns run from 0 to 298.
      float const x = static_cast<float>(std::lrintf((width - 2) * marker.position));
      canvas.beginPath();
      canvas.drawLine(x, 1, x, height - 2);
      canvas.stroke();
      if (marker.label.isEmpty()) continue;
      float w = 0;
      float h = 0;
      QVDrawContext::measureTextStatic(marker.label, "Arial", kLabelFontSize, styleNone, w, h, scale);
      // Labels past the middle go left of their line so they stay inside the track.
      float const lx = marker.position > 0.5f ? std::trunc(x - (w + 3)) : x;
      // The marker's line may have been wider, so the pen is set back to 1 for the frame. Its
      // colour still holds, which gives the frame the marker's colour.
      canvas.setPenWidth(1);
      canvas.setFillColor(0, 0, 0, kLabelBoxAlpha);
      canvas.beginPath();
      // The box leaves 2 units either side of the text. For a line at 200 and a text 20.5 wide, a
      // label on the left starts at trunc(176.5) = 176 and ends at 200.5, against its line.
      canvas.drawFilledRectWithSize(lx, 3, w + 4, h + 2);
      canvas.fill();
      canvas.beginPath();
      canvas.drawRectWithSize(lx, 3, w + 4, h + 2);
      canvas.stroke();
      canvas.setFontColor(colour[0], colour[1], colour[2], colour[3]);
      canvas.drawText(lx + 2, 5, marker.label, "Arial", kLabelFontSize, styleNone, alignNone, 0, 0);
    }
    uploadCanvas(markerTexture_, canvas, width, height, scale);
    markersChanged = false;
  }
  if (markerTexture_ == nullptr) return;
  float const w = static_cast<float>(static_cast<int>(width));
  float const h = static_cast<float>(static_cast<int>(height));
  markerTexture_->drawRectInRect(0, 0, w, h, posX, posY, w, h, 0, false, false);
}
