/*
 * Draws overlay items on the render thread and releases what they hold. displayOverlayItem() makes
 * missing textures, computes the placement, steps the animation, then draws a frame or hands over
 * to the clip player or ticker. For texts and pictures keepStill holds back new textures and frame
 * steps, while suppression holds back only the drawing, so a hidden animation goes on running. The
 * state being stepped lives in the item itself, so each pass without keepStill moves it on.
 */
#include "gui_nodes/video/QVOverlayItemDrawing.h"

#include <algorithm>

#include "common/QVLogging.h"
#include "gui_nodes/video/QVOverlayItem.h"
#include "gui_nodes/video/QVTickerRenderer.h"
#include "gui_nodes/video/QVVideoSimpleRenderer.h"
#include "opengl_directx/QVTexture.h"

namespace {

constexpr int kNotifyGraphics = 1;
constexpr int kNotifyData = 2;

// Adds one entry per frame even when a frame has no pixels, so that texture and frame indexes
// agree. A leftover currentFrame is wrapped into range: 7 with 5 textures becomes 2.
void makeTextures(TOverlayItem& item) {
  item.textures.clear();
  for (int i = 0; i < item.textureCount; ++i) {
    std::unique_ptr<QVTexture> texture(QVTexture::createTexture(0, 1.0f));
    if (texture && i < static_cast<int>(item.pictures.size()) && !item.pictures[i].empty()) {
      texture->initWithOrRefreshData(item.pictures[i].data(), item.pictureWidth, item.pictureHeight,
                                     item.pictureHasAlpha ? kPixelFormatBGRA : kPixelFormatBGR, 0);
    }
    item.textures.push_back(std::move(texture));
  }
  item.currentFrame = item.textureCount > 0 ? item.currentFrame % item.textureCount : 0;
}

void animate(TOverlayItem& item, double dt) {
  double const k = dt / (item.durationMs * 0.001);
  // The order must match the index order of animate, animStart and animEnd.
  double* const values[6] = {&item.x, &item.y, &item.width, &item.height, &item.opacity, &item.rotation};
  for (int i = 0; i < 6; ++i) {
    if (item.animate[i] != 0) *values[i] += (item.animEnd[i] - item.animStart[i]) * k;
  }
}

void playClip(TOverlayItem& item, OverlayPlacement const& at, float opacity, int opengl, float outW, float outH,
              double dt, int keepStill, int suppressed) {
  QVVideoSimpleRenderer* const player = item.videoRenderer.get();
  if (player == nullptr) return;
  // A clip still opening counts as opened; otherwise every pass would open the file again until it
  // had loaded.
  if (player->isLoaded() || player->isOpening()) {
    player->playPause(1);
  } else {
    player->openFile(item.text, item.durationMs / 1000.0, 1);
  }
  player->setSizePos(static_cast<float>(at.x), static_cast<float>(at.y), static_cast<float>(at.w),
                     static_cast<float>(at.h), static_cast<float>(item.rotation), opacity);
  player->updateFromRenderThread(dt, opengl, outW, outH, keepStill, suppressed);
}

}  // namespace

bool overlayItemShown(int showMode, int suppress) {
  if (showMode == TOverlayItem::kShowAlways) return true;
  if (showMode == TOverlayItem::kShowWhenSuppressed) return suppress != 0;
  // A mode with no case above acts like kShowWhenNotSuppressed.
  return suppress == 0;
}

bool overlayItemIsStill(TOverlayItem const& item) {
  if (item.type != TOverlayItem::kTypeText && item.type != TOverlayItem::kTypeImage) return false;
  if (item.textureCount > 1) return false;
  // Without a duration the animate flags have no effect, because displayOverlayItem() then skips
  // animate().
  if (item.durationMs <= 0) return true;
  return std::none_of(item.animate.begin(), item.animate.end(), [](uint8_t on) { return on != 0; });
}

OverlayPlacement placeOverlayItem(TOverlayItem const& item, TOverlayPage const* page, bool opengl, float outW,
                                  float outH) {
  TOverlayPage const identity;
  TOverlayPage const& p = page != nullptr ? *page : identity;
  OverlayPlacement at{p.offsetX + p.scaleX * item.x, p.offsetY + p.scaleY * item.y, p.scaleX * item.width,
                      p.scaleY * item.height};
  // Without a picture size yet (a clip before its first frame) the ratio would be 0 or NaN.
  if (item.keepAspect != 0 && item.pictureWidth > 0 && item.pictureHeight > 0 && outW > 0 && outH > 0) {
    // Sizes are fractions of different sides, so the picture's ratio is corrected by the output's.
    // A 640x480 picture of height 0.3 on a 1600x800 output gets the width 0.3 * 1.333 / 2 = 0.2,
    // which is 320x240 pixels.
    double const a = static_cast<double>(item.pictureWidth) / item.pictureHeight;
    double const r = static_cast<double>(outW) / outH;
    if (item.sizeFromHeight != 0) {
      at.w = at.h * a / r;
    } else {
      at.h = at.w / a * r;
    }
  }
  if (opengl) {
    at.x = (at.x - 0.5) * 2;
    at.y = (at.y - 0.5) * 2;
  } else {
    at.x = (at.x - 0.5) * 4;
    at.y = (at.y - 0.5) * 3;
  }
  return at;
}

void displayOverlayItem(TOverlayItem* item, TOverlayPage const* page, int opengl, float outW, float outH, double dt,
                        int keepStill, int suppress) {
  if (item == nullptr) return;
  int const suppressed = overlayItemShown(item->showMode, suppress) ? 0 : 1;
  bool const picture = item->type == TOverlayItem::kTypeText || item->type == TOverlayItem::kTypeImage;
  if (picture) {
    if (keepStill == 0 && item->textures.empty()) makeTextures(*item);
    // Also guards the steps below: past this point textureCount is above 0, so the modulo by it is
    // defined and currentFrame is a valid index.
    if (item->textures.empty() || !item->textures[0]) return;
  }
  // The size comes from the player's texture, so a clip keeps its own width and height until a
  // frame has arrived; after that the size is not read again.
  if (item->type == TOverlayItem::kTypeVideo && item->pictureWidth <= 0 && item->videoRenderer) {
    QVTexture* const frame = item->videoRenderer->texture();
    if (frame != nullptr && frame->getWidth() > 0) {
      item->pictureWidth = frame->getWidth();
      item->pictureHeight = frame->getHeight();
    }
  }
  // Taken before animate(), so a pass draws the position and size that the previous step left.
  OverlayPlacement const at = placeOverlayItem(*item, page, opengl != 0, outW, outH);
  if (keepStill == 0 && item->durationMs > 0) animate(*item, dt);
  if (item->type > TOverlayItem::kTypeLiveInput || item->type < 0) {
    QVLOG("unknown item type");
    return;
  }
  float const opacity = static_cast<float>((page != nullptr ? page->opacity : 1.0f) * item->opacity);
  switch (item->type) {
    case TOverlayItem::kTypeText:
    case TOverlayItem::kTypeImage:
      if (suppressed == 0 && item->textures[item->currentFrame]) {
        item->textures[item->currentFrame]->drawFull(static_cast<float>(at.x), static_cast<float>(at.y),
                                                     static_cast<float>(at.w), static_cast<float>(at.h),
                                                     static_cast<float>(item->rotation), opacity, 0, false);
      }
      // Moves one frame per pass, whatever dt is, and also while the item is suppressed.
      if (keepStill == 0) item->currentFrame = (item->currentFrame + 1) % item->textureCount;
      break;
    case TOverlayItem::kTypeVideo:
      playClip(*item, at, opacity, opengl, outW, outH, dt, keepStill, suppressed);
      break;
    case TOverlayItem::kTypeTicker:
      if (item->ticker) item->ticker->updateFromRenderThread(dt, opengl, outW, outH, keepStill, suppressed);
      break;
    default:
      break;  // the live input picture comes with the live capture
  }
}

void displayOverlayItems(TOverlayItem* items, int count, int keepStill, int opengl, int outW, int outH, double dt) {
  if (items == nullptr || count <= 0) return;
  for (int i = 0; i < count; ++i) {
    displayOverlayItem(&items[i], nullptr, opengl, static_cast<float>(outW), static_cast<float>(outH), dt, keepStill,
                       0);
  }
}

void freeOverlayItem(TOverlayItem& item, bool freeGraphics, bool freeData) {
  if (freeGraphics) {
    if (item.notify != nullptr) item.notify(&item, kNotifyGraphics);
    // Graphics go first, while the players still exist to release them; the data step below
    // destroys the players. Freeing graphics alone also sets textureCount to 0, so the item draws
    // nothing until its pictures are loaded again.
    if (item.videoRenderer) item.videoRenderer->freeAllGraphicsResourcesInUse();
    if (item.ticker) item.ticker->freeAllGraphicsResourcesInUse();
    item.textures.clear();
    item.textureCount = 0;
  }
  if (freeData) {
    if (item.notify != nullptr) item.notify(&item, kNotifyData);
    item.videoRenderer.reset();
    item.ticker.reset();
    item.pictures.clear();
    item.pictureCount = 0;
  }
}
