#include <cmath>

#include "gui/QVDrawContext.h"
#include "gui_nodes/QVDrawNode.h"
#include "opengl_directx/QVTexture.h"

QVTexture* QVDrawNode::mainTexture = nullptr;

void QVDrawNode::render(double dt) {
  textureDestroyed = false;
  if (shown == 0) return;
  for (QVDrawNode* child : children) child->render(dt);
}

void QVDrawNode::destroyTexture() {
  delete texture;
  texture = nullptr;
  textureDestroyed = true;
}

void QVDrawNode::destroyAllGraphicsResources() {
  // Nodes nested in groups own textures too; all must go while the render thread still has
  // its GL context, or their destructors would run later without one.
  std::vector<QVDrawNode*> pending{this};
  while (!pending.empty()) {
    QVDrawNode* node = pending.back();
    pending.pop_back();
    node->destroyTexture();
    pending.insert(pending.end(), node->children.begin(), node->children.end());
  }
  delete mainTexture;
  mainTexture = nullptr;
}

void QVDrawNode::createDrawContext(int w, int h) {
  if (w < 0) w = static_cast<int>(width);
  if (h < 0) h = static_cast<int>(height);
  drawContextWidth = w;
  drawContextHeight = h;
  if (drawContext != nullptr) {
    // Reused when a new drawing would come out the same: same scale and the same pixels.
    bool const sameScale = drawContext->getScale() == scale;
    bool const samePixels = drawContext->getWidth() == std::lrintf(static_cast<float>(w) * scale) &&
                            drawContext->getHeight() == std::lrintf(static_cast<float>(h) * scale);
    if (sameScale && samePixels) return;
    delete drawContext;
  }
  drawContext = new QVDrawContext(w, h, scale);
}

void QVDrawNode::updateTextureFromDrawContext() {
  if (drawContext == nullptr) return;
  if (texture == nullptr) texture = QVTexture::createTexture(1, scale);
  if (texture == nullptr) return;
  int const pixelWidth = static_cast<int>(static_cast<float>(drawContextWidth) * scale);
  int const pixelHeight = static_cast<int>(static_cast<float>(drawContextHeight) * scale);
  texture->initWithOrRefreshData(drawContext->getDataAlwaysInRGBA(false), pixelWidth, pixelHeight,
                                 kPixelFormatBGRA, 0);
}
