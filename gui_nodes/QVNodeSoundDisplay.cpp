/*
 * Draws a deck's waveform and works out for each frame how little of it has to be drawn anew.
 * render() copies the deck's state into two layer records, lets the flash logic set their colour,
 * and then redraws the whole picture, scrolls it, or leaves the texture as it is. The records are
 * shared by all these steps, so they must be filled before anything is drawn. Their array pointers
 * come from the deck, and the drawing that reads them takes place between StartUseDisplayData and
 * StopUseDisplayData.
 */
#include "gui_nodes/QVNodeSoundDisplay.h"

#include <algorithm>
#include <cmath>

#include "common/QVParameterList.h"
#include "gui/QVDrawContext.h"
#include "opengl_directx/QVTexture.h"

namespace {

QVColorFloat readColor(CQVParameterList const& attributes, char const* name, QVColorFloat const& fallback) {
  return attributes.GetColorFloat(name, &fallback);
}

// Columns either side of a mark's column that its pen can reach (the loop brackets' ticks
// are the widest).
constexpr int kMarkReachBefore = 3;
// The reach after a mark is used as an exclusive end: a mark at column 50 has columns 47 to 54
// drawn anew.
constexpr int kMarkReachAfter = 5;
// While scrolling, this share of the picture is drawn anew each frame whatever moved.
constexpr int kSweepBands = 16;

void copyColor(QVColorFloat const& c, float* out) {
  out[0] = c.r;
  out[1] = c.g;
  out[2] = c.b;
  out[3] = c.a;
}

}  // namespace

QVNodeSoundDisplay::QVNodeSoundDisplay(QVNodeManager* manager, float scale, int id, int deck, int callbackId)
    : QVDrawNode(manager, nullptr, scale, id, deck, callbackId) {
  dataColor = {1, 1, 1, 1};
  dataFlashColor = {1, 0, 0, 1};
  loopColor = cueColor = cursorColor = {1, 1, 1, 1};
  // Fills the layer records with size, colours and play head from the defaults, before any skin
  // attributes arrive. The colours must be set first because they are copied here.
  refreshCoordinates(nullptr);
}

void QVNodeSoundDisplay::refreshCoordinates(CQVParameterList* attributes) {
  QVDrawNode::refreshCoordinates(attributes);
  if (attributes != nullptr) {
    // Each colour is passed as its own fallback, so the present value is what stands in for an
    // attribute.
    dataColor = readColor(*attributes, "datacolor", dataColor);
    loopColor = readColor(*attributes, "loopcolor", loopColor);
    cueColor = readColor(*attributes, "cuecolor", cueColor);
    cursorColor = readColor(*attributes, "cursorcolor", cursorColor);
    dataFlashColor = readColor(*attributes, "dataflashcolor", dataFlashColor);
    drawMode = attributes->GetInt("drawmode", -1);
  }
  bool const vertical = isVertical();
  zoomData.width = static_cast<int>(width);
  zoomData.height = static_cast<int>(height);
  zoomData.vertical = vertical;
  int const along = vertical ? zoomData.height : zoomData.width;
  int const third = along / 3;
  int const cursor = attributes != nullptr ? attributes->GetInt("cursorpos", third) : third;
  // The play head must lie inside the picture. For a length of 300 a cursorpos of 299 is kept,
  // while 300 or -1 falls back to a third, 100.
  zoomData.playHeadColumn = cursor >= along || cursor < 0 ? third : cursor;
  zoomData.hidePlayHead = attributes != nullptr && attributes->GetBool("dontshowcursor", false) ? 1 : 0;
  zoomData.spare3 = attributes != nullptr && attributes->GetBool("dontshowzoombuttons", false) ? 1 : 0;
  copyColor(dataColor, zoomData.color);
  copyColor(cueColor, zoomData.cueColor);
  copyColor(loopColor, zoomData.loopColor);
  copyColor(cursorColor, zoomData.playHeadColor);
  zoomData.mode = drawMode;
  // The overlay starts as a full copy, so all geometry has to be in zoomData by now. Only red,
  // green and blue are darkened (0.54 becomes 0.4); alpha stays.
  overlayData = zoomData;
  for (int k = 0; k < 3; ++k) overlayData.color[k] = zoomData.color[k] / kOverlayDarkening;
  // The plain data colour has just been put back, so the flash state has to start over with it. If
  // the track is still near its end, the next updateFlash() starts flashing again.
  flashTime = -1;
  flashOn = false;
  needsRedraw = true;
}

void QVNodeSoundDisplay::setZoom(double zoom) {
  // Both layers need the same zoom, or the overlay would no longer lie over its envelope. The
  // ring's columns were drawn at the old zoom, hence the whole redraw.
  zoomData.zoom = zoom;
  overlayData.zoom = zoom;
  needsRedraw = true;
}

QVColorFloat QVNodeSoundDisplay::currentDataColor() const {
  return {zoomData.color[0], zoomData.color[1], zoomData.color[2], zoomData.color[3]};
}

// Changes only the colours in the layer records. dataColor itself is left alone, since
// updateFlash() needs it to return to.
void QVNodeSoundDisplay::setLayerColor(QVColorFloat const& color) {
  copyColor(color, zoomData.color);
  for (int k = 0; k < 3; ++k) overlayData.color[k] = zoomData.color[k] / kOverlayDarkening;
  overlayData.color[3] = color.a;
  needsRedraw = true;
}

// Fills both layers from the deck; true when position, length or cue moved.
bool QVNodeSoundDisplay::readDeck(QVDeckDisplaySource& source) {
  QVDeckDisplayState const state = source.readDisplayState();
  // Whole peak entries are compared, so a small movement may count as none: frames 100 to 199 all
  // give position 1, and frame 200 gives 2.
  int const pos = state.positionFrames / kFramesPerPeak;
  int const length = state.lengthFrames / kFramesPerPeak;
  int const cue = state.cueFrames / kFramesPerPeak;
  // The comparison has to come before the last values are overwritten.
  bool const changed = pos != lastPos || length != lastLength || cue != lastCue;
  lastPos = pos;
  lastLength = length;
  lastCue = cue;
  speed = std::fabs(state.speed);
  for (QVWaveformPrivateData* layer : {&zoomData, &overlayData}) {
    layer->position = pos;
    layer->peakCount = state.peakCount;
    layer->cuePosition = cue;
    layer->mode = drawMode;
  }
  // The onset array goes to both layers: as the second array of the envelope layer and as the
  // overlay's own peaks. When it is null, the overlay is not drawn.
  zoomData.peaks = state.envelope;
  zoomData.second = state.onset;
  overlayData.peaks = state.onset;
  overlayData.second = nullptr;
  zoomData.loopActive = state.loopActive ? 1 : 0;
  zoomData.loopOpen = state.loopInPending ? 1 : 0;
  zoomData.loopStart = state.loopStartFrames / kFramesPerPeak;
  zoomData.loopEnd = state.loopEndFrames / kFramesPerPeak;
  return changed;
}

void QVNodeSoundDisplay::updateFlash(float dt, int positionPeaks, int lengthPeaks) {
  int const remaining = lengthPeaks - positionPeaks;
  // At least 100 frames: one whole peak entry.
  bool const longEnough = lengthPeaks >= 1;
  // A negative flashTime means the flash is off; from 0 up it is the time since the last colour
  // change. The first colour change happens at once on entering the last stretch.
  if (flashTime < 0) {
    if (longEnough && remaining <= kFlashRemainingPeaks) {
      setLayerColor(dataFlashColor);
      flashOn = true;
      flashTime = 0;
    }
    return;
  }
  // Reached when the position is moved back or another track is loaded; the normal colour returns
  // at once.
  if (!longEnough || remaining > kFlashRemainingPeaks) {
    setLayerColor(dataColor);
    flashOn = false;
    flashTime = -1;
    return;
  }
  flashTime += dt;
  // A loop rather than a single test, so a long frame keeps the rhythm: from 0, a dt of 0.7 flips
  // the colour twice and carries 0.04 over.
  while (flashTime >= kFlashPeriodSeconds) {
    flashTime -= kFlashPeriodSeconds;
    flashOn = !flashOn;
    setLayerColor(flashOn ? dataFlashColor : dataColor);
  }
}

void QVNodeSoundDisplay::redraw() {
  drawContext->clear();
  // Envelope first, then the overlay, then the marks, so that neither waveform covers a mark.
  updateWaveformDisplay(drawContext, &zoomData);
  if (overlayData.peaks != nullptr) updateWaveformDisplay(drawContext, &overlayData);
  updateWaveformDisplayExtras(drawContext, &zoomData);
  unsigned char const* pixels = drawContext->getDataAlwaysInRGBA(false);
  auto const bytes = static_cast<size_t>(drawContext->getByteCount());
  // uploaded_ describes the texture only while the picture starts at texture column 0, so the
  // pixels are not compared when the ring is turned.
  bool const same = texture != nullptr && !textureDestroyed && ringOffset_ == 0 && uploaded_.size() == bytes &&
                    std::equal(uploaded_.begin(), uploaded_.end(), pixels);
  if (!same) {
    uploaded_.assign(pixels, pixels + bytes);
    updateTextureFromDrawContext();
  }
  ringOffset_ = 0;
  ringValid_ = texture != nullptr;
  // Read after the drawing calls; scroll() measures its movement from this value.
  ringFirstUnit_ = zoomData.firstUnit;
}

// At scale 1.5, for example, column 1 would begin at texture column 1.5 and a band could not be
// uploaded to its exact place.
bool QVNodeSoundDisplay::ringUsable() const {
  // Whole logical columns must be whole texture columns, and the picture as wide as its
  // drawing.
  return ringValid_ && texture != nullptr && !textureDestroyed && !isVertical() && scale >= 1 &&
         scale == std::floor(scale) && width == std::floor(width) && zoomData.width >= 2;
}

void QVNodeSoundDisplay::drawBand(int fromColumn, int toColumn, int textureColumn) {
  QVDrawContext band(toColumn - fromColumn, zoomData.height, scale);
  // Copies are drawn from because updateWaveformDisplay() takes a writable record, and scroll()
  // still needs the full picture's records for the bands that follow.
  QVWaveformPrivateData layer = zoomData;
  updateWaveformDisplay(&band, &layer, fromColumn, toColumn);
  if (overlayData.peaks != nullptr) {
    QVWaveformPrivateData overlay = overlayData;
    updateWaveformDisplay(&band, &overlay, fromColumn, toColumn);
  }
  updateWaveformDisplayExtras(&band, &layer, fromColumn);
  int const pixelScale = static_cast<int>(scale);
  if (texture->refreshSubData(band.getDataAlwaysInRGBA(false), textureColumn * pixelScale, 0, band.getWidth(),
                              band.getHeight(), kPixelFormatBGRA) == 0) {
    // A failed upload leaves the texture only partly up to date. Clearing the flag ends the loop
    // in scroll(), which then reports false and gets the picture drawn whole.
    ringValid_ = false;
  }
}

bool QVNodeSoundDisplay::scroll() {
  if (!ringUsable()) return false;
  int const columns = zoomData.width;
  double const zoom = std::max(zoomData.peaks == nullptr ? 1.0 : zoomData.zoom, 1.0);
  double const first = waveformFirstUnit(zoomData);
  // Units become whole columns: 12 units further on at zoom 4 is a move of 3. A positive move
  // shifts the picture left and opens columns at its right end.
  long const moved = std::lrint((first - ringFirstUnit_) / zoom);
  // After a jump this large no column of the old picture is still in view.
  if (moved >= columns || moved <= -columns) return false;
  int marks[4];
  int const markCount = waveformMarkColumns(zoomData, marks);

  // The picture's columns to draw anew, as they stand after the move.
  std::vector<char> dirty(static_cast<size_t>(columns), 0);
  auto const markDirty = [&](long from, long to) {
    for (long c = std::max(0L, from); c < std::min<long>(columns, to); ++c) dirty[static_cast<size_t>(c)] = 1;
  };
  if (moved > 0) markDirty(columns - moved, columns);
  if (moved < 0) markDirty(0, -moved);
  for (int i = 0; i < ringMarkCount_; ++i) {
    // The old marks are still in the texture and have moved with the picture, so they must be
    // painted over. One that was at column 100 is at 97 after a move of 3, and columns 94 to 101
    // are redrawn.
    markDirty(ringMarks_[i] - moved - kMarkReachBefore, ringMarks_[i] - moved + kMarkReachAfter);
  }
  for (int i = 0; i < markCount; ++i) markDirty(marks[i] - kMarkReachBefore, marks[i] + kMarkReachAfter);
  if (moved != 0) {
    // Rounded up so that 16 scrolled frames cover everything: 300 columns give bands of 19, and 16
    // times 19 is 304.
    int const band = (columns + kSweepBands - 1) / kSweepBands;
    if (sweepColumn_ >= columns) sweepColumn_ = 0;
    markDirty(sweepColumn_, sweepColumn_ + band);
    sweepColumn_ += band;
  }

  // The remainder of a negative number is negative in C++, so columns is added before the second
  // remainder: offset 2 moved by -5 in 300 columns gives 297. The offset must be updated before
  // the bands below use it.
  ringOffset_ = static_cast<int>(((ringOffset_ + moved) % columns + columns) % columns);
  for (int c = 0; c < columns && ringValid_;) {
    if (dirty[static_cast<size_t>(c)] == 0) {
      ++c;
      continue;
    }
    int end = c;
    while (end < columns && dirty[static_cast<size_t>(end)] != 0) ++end;
    // A run that crosses the ring's end is drawn as two.
    int const textureColumn = (c + ringOffset_) % columns;
    // With 300 columns and offset 290, a run from 5 to 20 starts at texture column 295 and is cut
    // at 10; the next pass draws the rest from texture column 0.
    end = std::min(end, c + (columns - textureColumn));
    drawBand(c, end, textureColumn);
    c = end;
  }
  if (!ringValid_) return false;
  // What a whole drawing would have left in the records.
  updateWaveformDisplay(nullptr, &zoomData);
  if (overlayData.peaks != nullptr) updateWaveformDisplay(nullptr, &overlayData);
  std::copy(marks, marks + markCount, ringMarks_);
  ringMarkCount_ = markCount;
  ringFirstUnit_ = first;
  // The stored pixels no longer match the texture. Emptying them makes the next whole drawing
  // upload.
  uploaded_.clear();
  return true;
}

void QVNodeSoundDisplay::drawTexture() {
  if (texture == nullptr) return;
  if (ringOffset_ == 0) {
    texture->drawRect(0, 0, width, height, posX, posY, 1, 1, 1, 0, 1, false);
    return;
  }
  // With 300 columns and offset 100, texture columns 100 to 299 are drawn first, 200 wide, and
  // columns 0 to 99 follow to their right.
  float const split = static_cast<float>(zoomData.width - ringOffset_);
  float const offset = static_cast<float>(ringOffset_);
  texture->drawRect(offset, 0, split, height, posX, posY, 1, 1, 1, 0, 1, false);
  texture->drawRect(0, 0, offset, height, posX + split, posY, 1, 1, 1, 0, 1, false);
}

void QVNodeSoundDisplay::render(double dt) {
  if (shown == 0 || mainTexture == nullptr || soundSource == nullptr) return;
  soundSource->StartUseDisplayData();
  bool const moved = readDeck(*soundSource);
  // Other arrays or another length: another track, or its analysis replaced.
  if (zoomData.peaks != drawnEnvelope_ || overlayData.peaks != drawnOnset_ || zoomData.peakCount != drawnPeakCount_ ||
      lastLength != drawnLength_) {
    needsRedraw = true;
  }
  // Needs the position just read, and must come before the choice below because a colour change
  // asks for a whole redraw in this same frame.
  updateFlash(static_cast<float>(dt), lastPos, lastLength);
  if (needsRedraw || moved) {
    unchangedFrames = 0;
  } else if (++unchangedFrames > 3) {
    // Arrays fill in while a paused deck loads; a still picture must catch up with them.
    needsRedraw = true;
    unchangedFrames = 0;
  }
  createDrawContext(-1, -1);
  bool const whole = needsRedraw || textureDestroyed || texture == nullptr;
  // scroll() is tried only when the deck moved and nothing calls for a whole picture; when it
  // returns false, redraw() takes over in the same frame.
  if (whole || (moved && !scroll())) {
    int marks[4];
    int const markCount = waveformMarkColumns(zoomData, marks);
    redraw();
    // The marks of this drawing are kept so that the next scroll() knows which columns to clear of
    // them.
    std::copy(marks, marks + markCount, ringMarks_);
    ringMarkCount_ = markCount;
    drawnEnvelope_ = zoomData.peaks;
    drawnOnset_ = overlayData.peaks;
    drawnPeakCount_ = zoomData.peakCount;
    drawnLength_ = lastLength;
  }
  drawTexture();
  needsRedraw = false;
  // Pairs with StartUseDisplayData above. Nothing between the two returns early, and a new exit
  // there would have to make this call too.
  soundSource->StopUseDisplayData();
  QVDrawNode::render(dt);
}

bool QVNodeSoundDisplay::executeAction(int code, int, float x, float y, int button, int, int, int, int, int,
                                       wchar_t, int) {
  int const vertical = isVertical() ? 1 : 0;
  int const ix = static_cast<int>(x);
  int const iy = static_cast<int>(y);
  switch (code) {
    case kNodeButtonDown:
      if (button == 0) {
        handler(QVSoundDisplaySlots::kLeftDown).callAction(-1, callbackId, deck, this);
        // A left press also reports its place, so the handler has a starting point before the
        // first movement arrives.
        handler(QVSoundDisplaySlots::kLeftDownMove).callMove(vertical, ix, iy, 0, callbackId, deck, this);
      } else if (button == 1) {
        handler(QVSoundDisplaySlots::kRightDown).callAction(-1, callbackId, deck, this);
      }
      return true;
    case kNodeButtonUp:
      if (button == 0) handler(QVSoundDisplaySlots::kLeftUp).callAction(-1, callbackId, deck, this);
      if (button == 1) handler(QVSoundDisplaySlots::kRightUp).callAction(-1, callbackId, deck, this);
      return true;
    case kNodeCursorMoves:
      handler(QVSoundDisplaySlots::kMove).callMove(vertical, ix, iy, button, callbackId, deck, this);
      return true;
    case kNodeDoubleClick:
    case kNodeCursorEnters:
    case kNodeCursorLeaves:
    case kNodeDragEnters:
    case kNodeDragLeaves:
      // These events are taken without calling a handler; only codes not listed return false.
      return true;
    default:
      return false;
  }
}

bool QVNodeSoundDisplay::dropCallback(TQVDragDropData* data, float x, float y, bool queryOnly) {
  // A handler set by the application decides alone, for queries and real drops alike.
  if (dropCallbackUser != nullptr) return dropCallbackUser(this, data, x, y, queryOnly);
  return true;
}
