/*
 * Passes the layout, picture and image size straight to the node manager and returns its result.
 */
#include "gui_nodes/QVSkinWindow.h"

#include "gui_nodes/QVNodeManager.h"

bool QVSkinWindow::loadSkinLayout(QVString const& layoutPath, QVString const& imagePath, int imageWidth,
                                  int imageHeight) {
  return nodeManager().loadSkin(layoutPath, imagePath, imageWidth, imageHeight);
}
