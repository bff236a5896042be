// QVTickerRenderer: a row of pictures scrolling right to left across a horizontal band of
// the video output, like a news ticker. Pictures come from a queue, are laid out one after
// another, move left at a set speed and, once they have left the band on the left, go back
// through a second queue. Nothing in the application makes a ticker yet: there is no worker
// that renders texts into pictures, and the band, spacing and speed are given by whoever
// makes one (today only tests).
//
// Threads: the render thread runs updateFromRenderThread and owns the textures and the items
// on screen; the queues carry items between it and their producer, which owns the items it
// gets back. Items still on screen or queued are deleted with the ticker.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "common/QVLockFreeQueue.h"

class QVTexture;

struct TTickerItem {
  TTickerItem();
  ~TTickerItem();
  std::unique_ptr<QVTexture> texture;  // render thread
  int imageWidth = 0;
  int imageHeight = 0;
  std::vector<uint8_t> pixels;  // in the texture engine's byte order
  bool hasAlpha = false;        // 4 bytes a pixel, else 3
  bool positioned = false;
  float reserved = 0.0f;
  float bandHeight = 0.0f;
  // Placement for drawFull: centre in its -1..1 units, size as fractions of the output.
  float posX = 0.0f, posY = 0.0f, width = 0.0f, height = 0.0f;
};

class QVTickerRenderer {
 public:
  struct Band {
    float centreY;    // fraction of the output height, from the bottom
    float height;     // fraction of the output height
    float spacing;    // gap between items, fraction of the output width
    double speed;     // hundredths of the output width a second
  };
  explicit QVTickerRenderer(Band band);
  ~QVTickerRenderer();
  QVTickerRenderer(QVTickerRenderer const&) = delete;
  QVTickerRenderer& operator=(QVTickerRenderer const&) = delete;

  static void calculateTickerItemSizeAndPos(TTickerItem& item, float reserved, float bandHeight, float bandCentreY,
                                            double outputAspect, float left, bool opengl);
  void updateFromRenderThread(double dt, int opengl, float width, float height, int skipUpdate, int skipDraw);
  void resetAllGraphicsResourcesInUse();
  void freeAllGraphicsResourcesInUse();

  QVLockFreeQueue<TTickerItem*>& newItems() { return newItems_; }
  QVLockFreeQueue<TTickerItem*>& usedItems() { return usedItems_; }
  std::list<TTickerItem*> const& itemsOnScreen() const { return items_; }
  double scrollOffset() const { return scrollOffset_; }
  bool noItems() const { return noItems_; }

 private:
  void scroll(double dt, double aspect, bool opengl);
  void draw();

  QVLockFreeQueue<TTickerItem*> newItems_;
  QVLockFreeQueue<TTickerItem*> usedItems_;
  std::list<TTickerItem*> items_;
  Band band_;
  double scrollOffset_ = 0.0;
  bool noItems_ = false;
  bool releaseRequested_ = false;
  bool released_ = false;
};
