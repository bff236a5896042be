// QVOverlayGraphicsLayers: the layers drawn over the video mix, in the order added. The
// application adds its layers once (the user's overlay list, the karaoke singers) and keeps
// them for the whole run; the list does not own them. addLayer on any thread, under the
// list's lock held exclusively; the render thread steps every layer under it held shared.
#pragma once

#include <vector>

#include "common/QVCriticalSection.h"
#include "gui_nodes/video/QVOverlayGraphicsLayer.h"

class QVOverlayGraphicsLayers {
 public:
  QVOverlayGraphicsLayers(QVOverlayGraphicsLayer::ItemRenderCallback callback, void* userData)
      : callback_(callback), userData_(userData) {}

  void addLayer(QVOverlayGraphicsLayer* layer);
  QVOverlayGraphicsLayer::ItemRenderCallback getItemRenderCallback() const { return callback_; }
  void* userData() const { return userData_; }
  void updateFromRenderThread(double dt, int opengl, float width, float height, int skipUpdate, int skipDraw);
  // Render thread: every layer takes its committed set; true when any layer's picture changed
  // since it was drawn. And whether drawing every layer again would draw what they drew.
  bool pickUpChanges();
  bool isStill();
  // Render thread, when the video canvas releases its GL state.
  void releaseShownItems();

 private:
  QVOverlayGraphicsLayer::ItemRenderCallback callback_;
  void* userData_;
  std::vector<QVOverlayGraphicsLayer*> layers_;
  QVCriticalSection lock_;
};
