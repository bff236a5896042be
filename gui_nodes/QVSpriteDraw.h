// Drawing helpers shared by the skin controls: a rectangle of the skin image (the sprite
// sheet every node shares) or of a node's own offscreen canvas, put on the current render
// target. Render thread only; each does nothing when the texture is missing.
#pragma once

class QVDrawNode;
class QVTexture;

// Skin images are decoded with straight alpha; node canvases hold premultiplied alpha.
constexpr int kBlendStraightAlpha = 1;
constexpr int kBlendPremultipliedAlpha = 2;

// The skin image's rectangle (srcX, srcY, w, h) at (dstX, dstY), turned by angle degrees
// about its centre and faded by alpha.
void drawSkinSprite(float srcX, float srcY, float w, float h, float dstX, float dstY, float angle = 0,
                    float alpha = 1);
// The node's background sprite at its place, skipped when the sprite origin is the node's
// own place (a skin states no background that way).
void drawNodeBackground(QVDrawNode const& node, float spriteX, float spriteY);
// The node's own canvas texture, (0, 0, width, height) at the node's place.
void drawNodeCanvas(QVDrawNode const& node);
