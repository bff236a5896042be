// Drawing a rectangle of the shared skin image (QVDrawNode::mainTexture) at a place on the
// frame: the one call every sprite control makes. Render thread only; nothing happens while
// the skin image has no texture.
#pragma once

#include "gui_nodes/QVDrawNode.h"
#include "opengl_directx/QVTexture.h"

inline void drawSkinSprite(float srcX, float srcY, float w, float h, float dstX, float dstY, float angle = 0,
                           float alpha = 1) {
  if (QVDrawNode::mainTexture == nullptr || w <= 0 || h <= 0) return;
  QVDrawNode::mainTexture->drawRect(srcX, srcY, w, h, dstX, dstY, 1, 1, 1, angle, alpha, false);
}

// A node's state sprite over its whole rectangle, skipped when the sprite's origin is the
// node's own place (the skin's background already shows it there).
inline void drawNodeStateSprite(QVDrawNode const& node, float srcX, float srcY) {
  if (srcX == node.posX && srcY == node.posY) return;
  drawSkinSprite(srcX, srcY, node.width, node.height, node.posX, node.posY);
}
