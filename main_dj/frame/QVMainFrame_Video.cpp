// The main frame's share of the video mix: it carries the video canvas's passes into the
// render system and, in the skin pass, gives the skin's video nodes the mix and deck pictures.
#include "main_dj/frame/QVMainFrame.h"

#include <utility>

#include "gui_nodes/video/QVVideoRenderPasses.h"

void QVMainFrame::setVideoPasses(std::unique_ptr<QVVideoRenderPasses> passes) {
  if (renderLoop_) return;  // the render thread may be reading them
  videoPasses_ = std::move(passes);
}

void QVMainFrame::giveVideoNodesTheirPictures() {
  if (videoPasses_) videoPasses_->assignSkinTextures(nodeManager_);
}
