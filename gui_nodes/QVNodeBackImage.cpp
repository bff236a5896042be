/*
 * Draws a region of the skin image or, while a cover is set, the cover, and turns pointer events
 * into slot calls. A cover travels from the file's tag through the decoder into a pixel buffer,
 * which setArtworkPixels leaves in the handover; the next render that gets past its checks takes
 * it, uploads it to artworkTexture and draws it. Setting and clearing a cover touch only the
 * handover and hasArtwork, while the texture itself is created and replaced during render.
 */
#include "gui_nodes/QVNodeBackImage.h"

#include <algorithm>
#include <cmath>

#include "common/QVLogging.h"
#include "gui/QVImageRawData.h"
#include "opengl_directx/QVTexture.h"
#include "tags/QVTag.h"

QVNodeBackImage::QVNodeBackImage(QVNodeManager* nodeManager, QVDrawNode* parentNode, float nodeScale, int nodeId,
                                 int nodeDeck, int nodeCallbackId)
    : QVDrawNode(nodeManager, parentNode, nodeScale, nodeId, nodeDeck, nodeCallbackId) {}

QVNodeBackImage::~QVNodeBackImage() { delete artworkTexture; }

void QVNodeBackImage::refreshCoordinates(CQVParameterList* attributes) {
  QVDrawNode::refreshCoordinates(attributes);
  // A refresh without attributes leaves the flag as it was; once raised it stays raised.
  if (attributes != nullptr) configured = true;
}

void QVNodeBackImage::destroyTexture() {
  delete artworkTexture;
  artworkTexture = nullptr;
  // The pixels are not kept after an upload, so the cover cannot be rebuilt here: the node falls
  // back to its skin region until a cover is set again.
  hasArtwork = false;
  QVDrawNode::destroyTexture();
}

// --- Events ---

bool QVNodeBackImage::executeAction(int code, int, float x, float y, int button, int, int, int, int, int, wchar_t,
                                    int) {
  int const ix = static_cast<int>(x);
  int const iy = static_cast<int>(y);
  switch (code) {
    // Presses and releases of other buttons are consumed too, without calling a slot.
    case kNodeButtonDown:
      if (button == 0) handler(QVImageSlots::kLeftDown).callAction(-1, callbackId, deck, this);
      if (button == 1) handler(QVImageSlots::kRightDown).callAction(-1, callbackId, deck, this);
      return true;
    case kNodeButtonUp:
      if (button == 0) handler(QVImageSlots::kLeftUp).callAction(-1, callbackId, deck, this);
      if (button == 1) handler(QVImageSlots::kRightUp).callAction(-1, callbackId, deck, this);
      return true;
    case kNodeDoubleClick:
      handler(QVImageSlots::kDoubleClick).callMove(-1, ix, iy, button, callbackId, deck, this);
      return true;
    case kNodeCursorMoves:
      handler(QVImageSlots::kMove).callMove(-1, ix, iy, button, callbackId, deck, this);
      return true;
    case kNodeCursorEnters:
    case kNodeCursorLeaves:
      return true;
    default:
      return false;
  }
}

// --- Artwork ---

int QVNodeBackImage::artworkDecodeSize(float side, float nodeScale) {
  // Side 101 at scale 1 gives v = 101 and step 4, so 101 + 4 - 1 = 104. Side 100 at scale 2 gives
  // v = 200 and step 8, and being a multiple already it becomes 208.
  int const v = static_cast<int>(std::max(side * nodeScale, 64.0f * nodeScale));
  // The lower bound of 1 matters for scales that round to 0, such as 0.4, where the modulo below
  // would divide by zero.
  int const step = std::max(4 * static_cast<int>(std::lrintf(nodeScale)), 1);
  return v + step - (v % step);
}

void QVNodeBackImage::setArtworkImage(QVString const& audioFilePath) {
  QVTag tag;
  char* data = nullptr;
  int sizeBytes = 0;
  bool const found = tag.open(audioFilePath) && tag.getPictureData(&data, &sizeBytes);
  tag.close();
  // Takes over the buffer whether or not a picture was found, so it is freed on each path out. Any
  // failure, from opening the tag to decoding, ends in clearArtworkImage, so the previous track's
  // cover does not stay.
  std::unique_ptr<char[]> const picture(data);
  if (!found || picture == nullptr || !setArtworkFromEncoded(picture.get(), sizeBytes)) clearArtworkImage();
}

bool QVNodeBackImage::setArtworkFromEncoded(char const* data, int sizeBytes) {
  auto pixels = std::make_unique<QVArtworkPixels>();
  unsigned char* bytes = nullptr;
  int byteCount = 0;
  getImageRawData(data, sizeBytes, false, false, bytes, pixels->hasAlpha, pixels->width, pixels->height, byteCount,
                  artworkDecodeSize(width, scale), artworkDecodeSize(height, scale), QVTexture::isReverseRBNeeded());
  // Owned before the checks, so a buffer that came with an unusable size is freed on the early
  // return.
  pixels->bytes.reset(bytes);
  if (pixels->bytes == nullptr || pixels->width <= 0 || pixels->height <= 0) {
    QVLOG("error: the cover picture could not be decoded");
    return false;
  }
  setArtworkPixels(std::move(pixels));
  return true;
}

void QVNodeBackImage::setArtworkPixels(std::unique_ptr<QVArtworkPixels> pixels) {
  // Pixels first, flag second: a render that sees the flag raised by this call finds them already
  // offered.
  pendingArtwork_.offer(std::move(pixels));
  hasArtwork = true;
}

void QVNodeBackImage::clearArtworkImage() {
  // The texture is left to the render thread, which deletes it on its next upload step when it
  // finds the flag down.
  hasArtwork = false;
  pendingArtwork_.discard();
}

// --- Drawing (render thread) ---

void QVNodeBackImage::render(double dt) {
  if (shown == 0 || mainTexture == nullptr) return;
  // Has to come before the choice below, since it may create or delete artworkTexture. A hidden
  // node returns earlier, so its new cover waits in the handover until it is shown.
  uploadPendingArtwork();
  if (artworkTexture != nullptr) {
    drawArtwork();
  } else if (upX > -1 && upY > -1) {
    drawSkinRegion();
  }
  QVDrawNode::render(dt);
}

void QVNodeBackImage::uploadPendingArtwork() {
  if (!hasArtwork) {
    delete artworkTexture;
    artworkTexture = nullptr;
    return;
  }
  std::unique_ptr<QVArtworkPixels> const pixels = pendingArtwork_.take();
  // No new pixels means the cover is unchanged, and the existing texture goes on being drawn.
  if (pixels == nullptr) return;
  if (artworkTexture == nullptr) artworkTexture = QVTexture::createTexture(1, scale);
  if (artworkTexture == nullptr) return;
  QVPixelFormat const format = pixels->hasAlpha ? kPixelFormatBGRA : kPixelFormatBGR;
  artworkTexture->initWithOrRefreshData(pixels->bytes.get(), pixels->width, pixels->height, format, 0);
  artworkWidth = pixels->width;
  artworkHeight = pixels->height;
  artworkHasAlpha = pixels->hasAlpha;
}

void QVNodeBackImage::drawArtwork() {
  // The texture is at the node's scale: its logical size is the pixel size over the scale.
  float const logicalWidth = static_cast<float>(artworkWidth) / scale;
  float const logicalHeight = static_cast<float>(artworkHeight) / scale;
  // The masked call takes stretch factors where the plain one takes a target size: a cover 208
  // pixels wide at scale 2 is 104 logical, and on a node 52 wide the factor is 0.5. The size tests
  // keep those divisions from having a zero divisor.
  if (masked() && logicalWidth > 0 && logicalHeight > 0) {
    artworkTexture->drawRectInRectWithMask(0, 0, logicalWidth, logicalHeight, posX, posY, mainTexture, maskX, maskY,
                                           nullptr, 0, 0, width / logicalWidth, height / logicalHeight, 0);
    return;
  }
  artworkTexture->drawRectInRect(0, 0, logicalWidth, logicalHeight, posX, posY, width, height, 0, false, false);
}

void QVNodeBackImage::drawSkinRegion() {
  if (masked()) {
    mainTexture->drawRectInRectWithMask(upX, upY, width, height, posX, posY, mainTexture, maskX, maskY, nullptr, 0, 0,
                                        1, 1, 0);
    return;
  }
  mainTexture->drawRectInRect(upX, upY, width, height, posX, posY, width, height, 0, false, false);
}
