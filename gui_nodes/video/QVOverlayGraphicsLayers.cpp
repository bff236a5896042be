/*
 * Passes the render thread's calls on to the registered layers, in list order, so later layers are
 * drawn over earlier ones. The lock guards the list of pointers, not what the layers hold.
 */
#include "gui_nodes/video/QVOverlayGraphicsLayers.h"

void QVOverlayGraphicsLayers::addLayer(QVOverlayGraphicsLayer* layer) {
  if (layer == nullptr) return;
  QVExclusiveLock hold(lock_);
  layers_.push_back(layer);
}

void QVOverlayGraphicsLayers::updateFromRenderThread(double dt, int opengl, float width, float height,
                                                     int skipUpdate, int skipDraw) {
  QVSharedLock hold(lock_);
  for (QVOverlayGraphicsLayer* layer : layers_) {
    layer->updateFromRenderThread(dt, opengl, width, height, skipUpdate, skipDraw);
  }
}

bool QVOverlayGraphicsLayers::pickUpChanges() {
  QVSharedLock hold(lock_);
  bool changed = false;
  // pickUp() stands left of the || so that it runs for every layer; swapped, the first change
  // would keep later layers from taking their sets.
  for (QVOverlayGraphicsLayer* layer : layers_) changed = layer->pickUp() || changed;
  return changed;
}

bool QVOverlayGraphicsLayers::isStill() {
  QVSharedLock hold(lock_);
  for (QVOverlayGraphicsLayer* layer : layers_) {
    if (!layer->isStill()) return false;
  }
  return true;
}

void QVOverlayGraphicsLayers::releaseShownItems() {
  QVSharedLock hold(lock_);
  for (QVOverlayGraphicsLayer* layer : layers_) layer->releaseShownItems();
}
