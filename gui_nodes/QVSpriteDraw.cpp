/*
 * Draws from the shared skin image or a node's own canvas, choosing the blend mode that suits each
 * source's alpha.
 */
#include "gui_nodes/QVSpriteDraw.h"

#include "gui_nodes/QVDrawNode.h"
#include "opengl_directx/QVTexture.h"

void drawSkinSprite(float srcX, float srcY, float w, float h, float dstX, float dstY, float angle, float alpha) {
  if (QVDrawNode::mainTexture == nullptr || w <= 0 || h <= 0) return;
  QVDrawNode::mainTexture->drawRect(srcX, srcY, w, h, dstX, dstY, kBlendStraightAlpha, 1.0f, 1.0f, angle, alpha,
                                    false);
}

void drawNodeBackground(QVDrawNode const& node, float spriteX, float spriteY) {
  // The comparison is exact: an origin that differs by a fraction still draws.
  if (spriteX == node.posX && spriteY == node.posY) return;
  drawSkinSprite(spriteX, spriteY, node.width, node.height, node.posX, node.posY);
}

void drawNodeCanvas(QVDrawNode const& node) {
  if (node.texture == nullptr) return;
  // Source and destination sizes are equal, so the canvas isn't stretched.
  node.texture->drawRectInRect(0.0f, 0.0f, node.width, node.height, node.posX, node.posY, node.width, node.height,
                               kBlendPremultipliedAlpha, false, false);
}
