// The main frame's side of skins: full screen on the node manager's request.
#include "common/QVLogging.h"
#include "main_dj/QVMainFrame.h"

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
