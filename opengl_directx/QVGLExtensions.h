// Process-wide OpenGL state of the render layer: the one-time loading of the GL entry points,
// the driver's pixel-buffer support and the video canvas's size. Render thread only, except
// where noted; the values are atomics so that tests and the main thread may read them.
#pragma once

#include <atomic>

// What the driver offers, set once by initGlewLibrary() at GL start and read-only after.
struct QVGLCapabilities {
  // 1 when the driver offers pixel buffer objects.
  std::atomic<int> canUsePixelBufferObjects{0};
  std::atomic<bool> entryPointsLoaded{false};
};
QVGLCapabilities& glCapabilities();

// Client size of the video canvas in pixels, written only by the video canvas's render pass,
// passed as the output size to both passes.
struct QVVideoCanvasSize {
  std::atomic<int> width{400};
  std::atomic<int> height{225};
};
QVVideoCanvasSize& videoCanvasSize();

// Loads the GL entry points once, with a context current. On failure logs "Error: %s" and
// returns false; the next call tries again.
bool initGlewLibrary();

// Whether new textures stream through pixel buffers (pixel buffer objects and
// non-power-of-two textures both offered).
bool glCanUsePixelBuffers();

// Test seam: 0 makes new textures take the path without pixel buffers, 1 the buffered path
// (when the driver offers it), -1 returns to what the driver offers.
void setPixelBufferPathForTests(int forced);
