// The main frame's side of skins: loading one and fitting the window to it, the reload for a
// new backing scale, and full screen on the node manager's request.
#include "common/QVLogging.h"
#include "gui/QVMainThread.h"
#include "gui_nodes/QVNodeManager.h"
#include "main_dj/frame/QVMainFrame.h"

bool QVMainFrame::loadSkinLayout(QVString const& layoutPath, QVString const& imagePath, int imageWidth,
                                 int imageHeight) {
  QVLOG("* * * QVMainFrame::loadSkin * * *");
  if (!nodeManager_.loadSkin(layoutPath, imagePath, imageWidth, imageHeight)) return false;
  {
    std::lock_guard<std::mutex> hold(skinPathsMutex_);
    skinLayoutPath_ = layoutPath;
    skinImagePath_ = imagePath;
    skinImageWidth_ = imageWidth;
    skinImageHeight_ = imageHeight;
  }
  skinLoaded();
  return true;
}

void QVMainFrame::skinLoaded() {
  if (!skinLoadedCallback_) return;
  if (isMainThread()) {
    skinLoadedCallback_();
  } else {
    // The frame's own queue: a request it has not run when it closes is dropped with it.
    callAsyncInMainThread([this] { skinLoadedCallback_(); });
  }
}

bool QVMainFrame::loadSkin(QVString const& layoutPath, QVString const& imagePath, int imageWidth, int imageHeight) {
  if (!loadSkinLayout(layoutPath, imagePath, imageWidth, imageHeight)) return false;
  int const width = nodeManager_.getScreenWidth();
  int const height = nodeManager_.getScreenHeight();
  QVLOG("skinWidth=%d, skinHeight=%d", width, height);
  // The toolkit belongs to the main thread: a load from elsewhere (a script's skin change on
  // the render thread) fits the window there.
  auto fit = [this, width, height] {
    if (GetClientSize() != wxSize(width, height)) QVLOG("* setting new size for main window w=%d, h=%d", width, height);
    fitClientToSkin(width, height);
  };
  if (isMainThread()) {
    fit();
  } else {
    postToMainThread(fit);
  }
  return true;
}

void QVMainFrame::reloadSkinForScale(float scale) {
  QVLOG("** CHANGED ** QVMainFrame::scaleChangedCallback scale=%.1f", scale);
  QVString layout, image;
  int width = 0, height = 0;
  {
    std::lock_guard<std::mutex> hold(skinPathsMutex_);
    layout = skinLayoutPath_;
    image = skinImagePath_;
    width = skinImageWidth_;
    height = skinImageHeight_;
  }
  // The canvas reports its scale before the first skin is loaded: the flag must hold then
  // too, so that the first load takes the doubled picture.
  nodeManager_.setRetinaAvailable(scale > 1.0f);
  if (layout.isEmpty()) return;
  bool const reloaded = nodeManager_.loadSkin(layout, image, width, height);
  QVLOG(reloaded ? "reloading skin OK" : "error reloading skin");
  if (reloaded) skinLoaded();
}

QVString QVMainFrame::skinLayoutPath() const {
  std::lock_guard<std::mutex> hold(skinPathsMutex_);
  return skinLayoutPath_;
}

QVString QVMainFrame::skinImagePath() const {
  std::lock_guard<std::mutex> hold(skinPathsMutex_);
  return skinImagePath_;
}

void QVMainFrame::toggleFullScreenMode() {
  if (IsMaximized()) QVLOG("IsMaximized");
  if (IsFullScreen()) {
    QVLOG("IsFullScreen");
    // The resize that follows must not take the window straight back into full screen.
    leavingFullScreen_ = true;
    ShowFullScreen(false, wxFULLSCREEN_ALL);
    return;
  }
  QVLOG("NOT IsFullScreen");
  ShowFullScreen(true, wxFULLSCREEN_ALL);
}
