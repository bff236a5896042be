// What skin selection needs of the main window: the display it is on, its node manager, and
// the toolkit half of showing a skin (size, centring, full screen, messages). The main frame
// implements it; tests give a stand-in.
//
// Threads: displayMode and nodeManager may be asked from any thread (the window keeps the
// display mode it last saw; the manager locks itself). Every other call is main-thread only.
#pragma once

#include <string>

#include "common/QVString.h"

class QVNodeManager;

class QVSkinWindow {
 public:
  virtual ~QVSkinWindow() = default;

  virtual void displayMode(int& width, int& height) const = 0;
  virtual QVNodeManager& nodeManager() = 0;
  // Any thread: the skin's layout and picture into the node manager, nothing of the window.
  virtual bool loadSkinLayout(QVString const& layoutPath, QVString const& imagePath, int imageWidth,
                              int imageHeight);

  // Fits the client area to the skin's size and leaves full screen.
  virtual void fitClientToSkin(int width, int height) = 0;
  virtual bool isShown() const = 0;
  virtual bool isFullScreen() const = 0;
  virtual void enterFullScreen() = 0;
  virtual void centreOnScreen() = 0;
  virtual void showWindow() = 0;
  virtual void repaint() = 0;
  virtual void showMessage(std::string const& text) = 0;
};
