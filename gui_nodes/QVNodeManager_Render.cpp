// Drawing the skin on the render thread.
#include "gui_nodes/QVDrawNode.h"
#include "gui_nodes/QVNodeHint.h"
#include "gui_nodes/QVNodeManager.h"

void QVNodeManager::render(double dt) {
  QVExclusiveLock hold(lock_);
  // Nothing is drawn before the first skin's picture is there.
  if (rootNode_ == nullptr || !skinImage_.prepareTextures(scale_)) return;
  rootNode_->render(dt);
  drawOutlines();
  if (hintNode_ != nullptr) hintNode_->render(dt);
}

std::pair<int, int> QVNodeManager::skinSize() const {
  QVExclusiveLock hold(lock_);
  return {screenWidth_, screenHeight_};
}

void QVNodeManager::releaseSkinTextures() {
  QVExclusiveLock hold(lock_);
  skinImage_.releaseTextures();
}
