// The frame around the skin canvas's drawing: a 2-D projection in skin pixels with the origin
// at the top left (so the whole skin fills the canvas's viewport at any window size), depth
// writes off, cleared colour and depth, and the drawing state every sprite relies on (opaque
// white current colour, straight-alpha blending, no shader, one texture unit). Render thread,
// with the skin canvas's context current; only for the OpenGL engine.
#pragma once

// `clearWindow` false leaves the window's buffers as they are, for a pass that covers them
// whole (the kept skin frame's copy).
void beginSkinPass(int skinWidth, int skinHeight, bool clearWindow = true);
void clearSkinWindow();
void endSkinPass();
