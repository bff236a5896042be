/*
 * Lays queued pictures out from left to right and moves the whole row by changing one offset. On
 * each pass scroll places the items from that offset, hands those gone on the left to usedItems_,
 * fills up from newItems_ and then moves the offset; draw makes missing textures and draws what is
 * placed. An item must be in only one of items_ and the two queues, as the destructor deletes what
 * it finds in each. After freeAllGraphicsResourcesInUse a pass neither scrolls nor draws.
 */
#include "gui_nodes/video/QVTickerRenderer.h"

#include "common/QVLogging.h"
#include "opengl_directx/QVTexture.h"

namespace {
constexpr float kLayoutReserved = 0.25f;
}

TTickerItem::TTickerItem() = default;
TTickerItem::~TTickerItem() = default;

QVTickerRenderer::QVTickerRenderer(Band band) : band_(band) {}

QVTickerRenderer::~QVTickerRenderer() {
  for (TTickerItem* item : items_) delete item;
  for (auto* queue : {&newItems_, &usedItems_}) {
    TTickerItem* item = nullptr;
    while (queue->try_dequeue(item)) delete item;
  }
}

void QVTickerRenderer::calculateTickerItemSizeAndPos(TTickerItem& item, float reserved, float bandHeight,
                                                     float bandCentreY, double outputAspect, float left,
                                                     bool opengl) {
  item.reserved = reserved;
  item.bandHeight = bandHeight;
  item.height = bandHeight;
  double const pictureAspect =
      item.imageHeight > 0 ? static_cast<double>(item.imageWidth) / item.imageHeight : 0.0;
  // Dividing by the output's aspect keeps the picture's shape: 400 x 100 in a band of 0.1 on a 2:1
  // output gives 0.1 * 4 / 2 = 0.2.
  item.width = static_cast<float>(bandHeight * pictureAspect / outputAspect);
  // Turns a left edge in 0..1 into a centre in -1..1: left 0.25 with width 0.5 gives 0.
  item.posX = ((item.width / 2 + left) - 0.5f) * 2;
  item.posY = (bandCentreY - 0.5f) * 2;
  if (!opengl) {
    item.posX *= 2;
    item.posY *= 1.5f;
  }
  item.positioned = true;
}

void QVTickerRenderer::resetAllGraphicsResourcesInUse() {
  // Pixels and places stay, so a later draw can build the textures again.
  for (TTickerItem* item : items_) item->texture.reset();
  QVLOG("*** QVTickerRenderer::resetAllGraphicsResourcesInUse");
}

void QVTickerRenderer::freeAllGraphicsResourcesInUse() {
  releaseRequested_ = true;
  released_ = true;
  resetAllGraphicsResourcesInUse();
}

void QVTickerRenderer::updateFromRenderThread(double dt, int opengl, float width, float height, int skipUpdate,
                                              int skipDraw) {
  if (releaseRequested_) {
    if (!released_) {
      resetAllGraphicsResourcesInUse();
      released_ = true;
    }
    return;
  }
  if (skipUpdate == 0 && height > 0) scroll(dt, static_cast<double>(width) / height, opengl != 0);
  if (skipDraw == 0) draw();
}

void QVTickerRenderer::scroll(double dt, double aspect, bool opengl) {
  double x = scrollOffset_;
  for (auto it = items_.begin(); it != items_.end();) {
    TTickerItem* item = *it;
    calculateTickerItemSizeAndPos(*item, kLayoutReserved, band_.height, band_.centreY, aspect,
                                  static_cast<float>(x), opengl);
    double const advance = item->width + band_.spacing;
    x += advance;
    if (x < 0.0) {  // gone past the left edge
      // The offset takes over the leaving item's advance, so the rest do not jump: -0.35 with an
      // advance of 0.3 becomes -0.05, where the next item already is.
      scrollOffset_ += advance;
      // Freed before the push, while the item still belongs to the render thread; afterwards the
      // producer may delete it.
      item->texture.reset();
      usedItems_.push(item);
      it = items_.erase(it);
    } else {
      ++it;
    }
  }
  while (x < 1.0) {
    TTickerItem* item = nullptr;
    if (!newItems_.try_dequeue(item)) {
      noItems_ = true;
      QVLOG("*** no items available");
      break;
    }
    if (item == nullptr) continue;
    calculateTickerItemSizeAndPos(*item, kLayoutReserved, band_.height, band_.centreY, aspect, static_cast<float>(x),
                                  opengl);
    items_.push_back(item);
    x += item->width + band_.spacing;
  }
  // A speed of 10 over half a second moves the row left by 0.05, seen from the next layout on.
  scrollOffset_ += band_.speed / -100.0 * dt;
}

void QVTickerRenderer::draw() {
  for (TTickerItem* item : items_) {
    if (!item->texture) {
      item->texture.reset(QVTexture::createTexture(0, 1.0f));
      if (item->texture && !item->pixels.empty()) {
        item->texture->initWithOrRefreshData(item->pixels.data(), item->imageWidth, item->imageHeight,
                                             item->hasAlpha ? kPixelFormatBGRA : kPixelFormatBGR, 0);
      }
    }
    if (item->texture && item->positioned) {
      item->texture->drawFull(item->posX, item->posY, item->width, item->height, 0, 1, 0, false);
    }
  }
}
