// A small real window under Xvfb (llvmpipe) for OpenGL tests: made and shown on the main
// thread, drawn from a render thread that makes its context current, as the application's
// render loop does. Read-backs come from the back buffer before any swap, so the window's
// visibility does not matter. A failed compare keeps the read-back as a PNG under
// "readback-failures/" in the test's working folder.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class wxFrame;
class GlHarnessCanvas;

struct Rgba {
  int r, g, b, a;
};

// width x height pixels, top row first, R,G,B,A bytes.
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bytes;
  Rgba at(int x, int y) const;
};

class GlReadbackHarness {
 public:
  // Main thread, with the toolkit started. The client area is width x height.
  GlReadbackHarness(int width, int height);
  ~GlReadbackHarness();

  // Runs `draw` on a render thread with the window's context current and the viewport and
  // a top-down 2-D projection set over the whole window; returns when it has run.
  void onRenderThread(std::function<void()> const& draw);

  // Render thread, inside onRenderThread: the window's pixels now.
  RgbaImage readBack() const { return readBackCurrent(); }
  // Any thread with a context current: the pixels of its viewport, from the back buffer.
  static RgbaImage readBackCurrent();

  int width() const { return width_; }
  int height() const { return height_; }
  float contentScale() const;

 private:
  int width_;
  int height_;
  wxFrame* frame_;
  GlHarnessCanvas* canvas_;
};

// Lets the toolkit handle what is pending (main thread).
void processToolkitEvents();

// True when every channel of the pixel at (x, y) is within `tolerance` of `expected` (alpha
// ignored when expected.a < 0). Otherwise adds a test failure naming the pixel and keeps the
// image as a PNG.
bool expectPixelNear(RgbaImage const& image, int x, int y, Rgba expected, int tolerance = 2);
// Keeps `image` as readback-failures/<test>.png; returns the path.
std::string keepFailedReadBack(RgbaImage const& image);
