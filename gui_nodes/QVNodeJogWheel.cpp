/*
 * Turns play time into a platter angle and draws the wheel sprite at that angle, over the track's
 * cover when the skin asks for one. A cover passes through stages: setArtworkImage decodes it from
 * the file's tag into artworkPixels, the next drawn frame uploads them to artworkTexture and frees
 * them, and drawArtwork shows the texture through a circle, the skin's mask or unmasked. Drags go
 * the other way, from pointer angle to audio frames for the move slot; they leave the drawn angle
 * alone, which follows only from updatePos.
 */
#include "gui_nodes/QVNodeJogWheel.h"

#include <algorithm>
#include <cmath>

#include "common/QVParameterList.h"
#include "common/QVUtilities.h"
#include "gui/QVDrawContext.h"
#include "gui/QVImageRawData.h"
#include "gui_nodes/QVSpriteDraw.h"
#include "opengl_directx/QVTexture.h"
#include "tags/QVTag.h"

namespace {

// Turns per second at a speed: 33 stands for 33 1/3.
double revolutionsPerMinute(int rpm) { return rpm == 33 ? 100.0 / 3.0 : rpm; }

// -1 marks a coordinate the skin left out; 0 is a valid one.
bool bothSet(float x, float y) { return x > -1 && y > -1; }

}  // namespace

QVNodeJogWheel::QVNodeJogWheel(QVNodeManager* manager, float scale, int id, int deck, int callbackId)
    : QVDrawNode(manager, nullptr, scale, id, deck, callbackId) {
  // Inside the constructor this reaches this class's own version, which passes null to the base
  // and returns with the member defaults in place.
  refreshCoordinates(nullptr);
}

QVNodeJogWheel::~QVNodeJogWheel() {
  delete artworkTexture;
  freeArtworkPixels();
}

void QVNodeJogWheel::refreshCoordinates(CQVParameterList* attributes) {
  QVDrawNode::refreshCoordinates(attributes);
  if (attributes == nullptr) return;
  positions = attributes->GetInt("positions", -1);
  transparentWheelX = attributes->GetFloat("transparentwheelx", upX);
  transparentWheelY = attributes->GetFloat("transparentwheely", upY);
  defaultImageX = attributes->GetFloat("defimgx", -1);
  defaultImageY = attributes->GetFloat("defimgy", -1);
  showArtwork = attributes->GetBool("showartwork", false);
  spinArtwork = attributes->GetBool("spinartwork", false);
  clipArtwork = attributes->GetBool("clipartwork", false);
  clipArtworkSize = attributes->GetFloat("clipartworksize", 1);
  // A new size or scale needs the picture decoded again at its new size.
  if (artworkLoaded) setArtworkImage(QVString(artworkPath));
  redrawClip = true;
}

void QVNodeJogWheel::updatePos(double seconds, int newRpm) {
  double const revolutions = seconds / 60.0 * revolutionsPerMinute(newRpm);
  // Taking off 0.5 before rounding to nearest leaves the whole turns to subtract. 2.7 seconds at
  // 33 is 1.5 turns: 1.0 rounds to 1, half a turn remains, 180 degrees. An exact whole turn may
  // give 0 or 360, which look the same.
  angle = (revolutions - static_cast<double>(std::lrintf(static_cast<float>(revolutions - 0.5)))) * 360.0;
  if (positions > 1) {
    // Snaps down to the skin's fixed positions: with 4 of them, 100 degrees becomes 90.
    double const step = 360.0 / positions;
    angle = std::floor(angle / step) * step;
  }
  rpm = newRpm;
}

// At scale 1 a side of 300 becomes 304, and one of 50 is first raised to 64 and then becomes 68.
// At scale 2 the step is 8.
int QVNodeJogWheel::artworkTargetSize(int pixels, float scale) {
  int const size = static_cast<int>(std::max(static_cast<float>(pixels) * scale, kMinArtworkSize * scale));
  int const multiple = 4 * std::max(1, static_cast<int>(std::lrintf(scale)));
  // Strictly above: a size already on a multiple takes a full step more.
  return (size / multiple + 1) * multiple;
}

void QVNodeJogWheel::setArtworkImage(QVString const& path) {
  // Pixels still waiting from an earlier picture must go first, or the test at the end would take
  // them for this one's.
  freeArtworkPixels();
  QVTag tag;
  if (!tag.open(path)) {
    artworkLoaded = false;
    return;
  }
  char* data = nullptr;
  int size = 0;
  if (tag.getPictureData(&data, &size) && data != nullptr) {
    // These locals hide the node's own width and height: below, they are the picture's size.
    int width = 0, height = 0, byteCount = 0;
    bool hasAlpha = false;
    unsigned char* probe = nullptr;
    // The picture's own size first, to decide the size it is decoded at.
    getImageRawData(data, size, false, false, probe, hasAlpha, width, height, byteCount, -1, -1, false);
    delete[] probe;
    if (width > 0 && height > 0) {
      int const targetWidth = artworkTargetSize(width, scale);
      int const targetHeight = artworkTargetSize(height, scale);
      getImageRawData(data, size, false, false, artworkPixels, artworkHasAlpha, artworkWidth, artworkHeight,
                      byteCount, targetWidth, targetHeight, QVTexture::isReverseRBNeeded());
    }
    delete[] data;
  }
  tag.close();
  // artworkWidth can still hold an earlier picture's value when nothing was decoded, so the pixel
  // pointer has to be tested too.
  artworkLoaded = artworkPixels != nullptr && artworkWidth > 0;
  if (artworkLoaded) artworkPath = path;
}

void QVNodeJogWheel::clearArtworkImage() {
  artworkLoaded = false;
  artworkPath = QVString();
  freeArtworkPixels();
}

void QVNodeJogWheel::freeArtworkPixels() {
  delete[] artworkPixels;
  artworkPixels = nullptr;
}

void QVNodeJogWheel::destroyTexture() {
  delete artworkTexture;
  artworkTexture = nullptr;
  // Without this the node would go on reporting a loaded cover after its texture is gone.
  artworkLoaded = false;
  QVDrawNode::destroyTexture();
}

double QVNodeJogWheel::mouseAngle(float x, float y) const {
  return getAngleOfLineWithHorizontalLine(width / 2, height / 2, x, y, true);
}

bool QVNodeJogWheel::executeAction(int code, int, float x, float y, int button, int, int, int, int, int, wchar_t,
                                   int) {
  if (shown == 0) return false;
  switch (code) {
    case kNodeButtonDown:
      if (button == 0) {
        grabAngle = mouseAngle(x, y);
        pressed[0] = 1;
        handler(QVJogWheelSlots::kPress).callAction(-1, callbackId, deck, this);
      }
      return true;
    case kNodeButtonUp:
      if (button == 0) {
        pressed[0] = 0;
        handler(QVJogWheelSlots::kRelease).callAction(-1, callbackId, deck, this);
      }
      return true;
    case kNodeCursorMoves: {
      if (pressed[0] == 0) return false;
      double const a = mouseAngle(x, y);
      double d = grabAngle - a;  // counter-clockwise angles: positive is a clockwise turn
      // Takes the short way round across zero: from 10 to 350 degrees d is -340, which becomes a
      // clockwise turn of 20.
      if (d < -180) d += 360;
      if (d > 180) d -= 360;
      // The next move is measured from here, so each event reports only the turn since the one
      // before.
      grabAngle = a;
      // One turn per minute is 6 degrees per second. At 33 1/3 the platter covers 200 degrees per
      // second, so a drag of 20 degrees is 0.1 seconds, or 4410 frames.
      double const seconds = d / 6.0 / revolutionsPerMinute(rpm);
      handler(QVJogWheelSlots::kMove)
          .callMove(static_cast<int>(std::lrint(seconds * kSampleRate)), static_cast<int>(x), static_cast<int>(y),
                    button, callbackId, deck, this);
      return true;
    }
    case kNodeDoubleClick:
    case kNodeCursorEnters:
    case kNodeCursorLeaves:
      return true;
    default:
      return false;
  }
}

void QVNodeJogWheel::uploadArtwork() {
  if (!artworkLoaded) {
    delete artworkTexture;
    artworkTexture = nullptr;
    return;
  }
  // Loaded with no pixels waiting means the texture already has the picture, so each decode is
  // uploaded once.
  if (artworkPixels == nullptr) return;
  if (artworkTexture == nullptr) artworkTexture = QVTexture::createTexture(1, scale);
  if (artworkTexture != nullptr) {
    artworkTexture->initWithOrRefreshData(artworkPixels, artworkWidth, artworkHeight,
                                          artworkHasAlpha ? kPixelFormatBGRA : kPixelFormatBGR, 0);
  }
  freeArtworkPixels();
}

void QVNodeJogWheel::drawClippedArtwork(float rotation) {
  createDrawContext(-1, -1);
  // The node's own texture serves as the circle mask here, and is painted again only after a
  // refresh or when it was lost.
  if (redrawClip || textureDestroyed || texture == nullptr) {
    redrawClip = false;
    drawContext->clear();
    drawContext->setFillColor(1, 1, 1, 1);
    drawContext->drawFilledCircle(width / 2, height / 2, std::max(width, height) / 2);
    updateTextureFromDrawContext();
  }
  artworkTexture->drawRectInRectWithMask(0, 0, width, height, posX, posY, texture, 0, 0, nullptr, 0, 0,
                                         clipArtworkSize, clipArtworkSize, rotation);
}

void QVNodeJogWheel::drawArtwork(float rotation) {
  // With no cover uploaded, the skin's default picture takes its place if it has one.
  if (artworkTexture == nullptr) {
    if (bothSet(defaultImageX, defaultImageY)) {
      drawSkinSprite(defaultImageX, defaultImageY, width, height, posX, posY, rotation);
    }
    return;
  }
  if (clipArtwork) {
    drawClippedArtwork(rotation);
  } else if (bothSet(maskX, maskY)) {
    artworkTexture->drawRectInRectWithMask(0, 0, width, height, posX, posY, mainTexture, maskX, maskY, nullptr, 0,
                                           0, 1, 1, rotation);
  } else {
    artworkTexture->drawRect(0, 0, width, height, posX, posY, 1, 1, 1, rotation, 1, false);
  }
}

void QVNodeJogWheel::render(double dt) {
  if (shown == 0 || mainTexture == nullptr) return;
  uploadArtwork();
  float const turn = static_cast<float>(angle);
  // The cover goes first so that the wheel sprite lies over it; a cover that does not spin is
  // drawn at angle 0 under the turning wheel.
  if (showArtwork) drawArtwork(spinArtwork ? turn : 0);
  if (bothSet(maskX, maskY)) {
    mainTexture->drawRectInRectWithMask(transparentWheelX, transparentWheelY, width, height, posX, posY, mainTexture,
                                        maskX, maskY, nullptr, 0, 0, 1, 1, turn);
  } else {
    drawSkinSprite(transparentWheelX, transparentWheelY, width, height, posX, posY, turn);
  }
  QVDrawNode::render(dt);
}
