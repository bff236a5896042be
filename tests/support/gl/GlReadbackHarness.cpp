// GLEW has to come before the toolkit's OpenGL canvas header, which includes gl.h.
#include <GL/glew.h>

#include "tests/support/gl/GlReadbackHarness.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "opengl_directx/QVCanvasBase.h"
#include "opengl_directx/QVGL2D.h"
#include "opengl_directx/QVGLExtensions.h"
#include "tests/support/gl/PngFile.h"

class GlHarnessCanvas : public QVCanvasBase {
 public:
  explicit GlHarnessCanvas(wxWindow* parent, wxSize size)
      : QVCanvasBase(parent, wxID_ANY, nullptr, wxPoint(0, 0), size, 0) {}
  bool begin() { return makeCurrent(nullptr); }
  void end() {
    if (glContext() != nullptr) glContext()->release();
  }
  void destroyContext() { releaseContext(); }
  float scale() const { return clientSize(1, 1).contentScale; }
};

// Drains the queued events, then what the window system has sent. Passing true to Yield makes a
// nested call return quietly instead of raising an assertion.
void processToolkitEvents() {
  wxTheApp->ProcessPendingEvents();
  while (wxTheApp->Pending()) wxTheApp->Dispatch();
  wxTheApp->Yield(true);
}

Rgba RgbaImage::at(int x, int y) const {
  // No bounds check here: callers keep x and y inside the image. In a picture 10 pixels wide,
  // pixel (3, 2) starts at byte (2 * 10 + 3) * 4 = 92.
  size_t const offset = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
  return {bytes[offset], bytes[offset + 1], bytes[offset + 2], bytes[offset + 3]};
}

GlReadbackHarness::GlReadbackHarness(int width, int height) : width_(width), height_(height) {
  frame_ = new wxFrame(nullptr, wxID_ANY, "read-back");
  frame_->SetClientSize(width, height);
  canvas_ = new GlHarnessCanvas(frame_, wxSize(width, height));
  frame_->Show();
  auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Show() only asks for the window, so events are pumped until it is on screen and has an X
  // window. After 10 seconds the set-up goes on regardless, and a context that cannot be made
  // current then fails the assertion in onRenderThread.
  while (!(canvas_->IsShownOnScreen() && canvas_->GetXWindow() != 0) && std::chrono::steady_clock::now() < deadline) {
    processToolkitEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  canvas_->publishSurface();
  // GLEW looks up its function pointers through the current context, so this has to run inside
  // onRenderThread.
  onRenderThread([] { initGlewLibrary(); });
}

GlReadbackHarness::~GlReadbackHarness() {
  // The context is released while current on a thread of its own, and joined before the frame
  // goes, since the canvas is a child of the frame and is deleted with it.
  std::thread release([this] {
    if (canvas_->begin()) canvas_->destroyContext();
  });
  release.join();
  frame_->Destroy();
  processToolkitEvents();
}

float GlReadbackHarness::contentScale() const { return canvas_->scale(); }

// Starts a new thread for each call and joins it, so `draw` may capture the caller's locals by
// reference. `ran` stays false when the context cannot be made current; the assertion then runs on
// the calling thread and leaves only this method, not the test body that called it.
void GlReadbackHarness::onRenderThread(std::function<void()> const& draw) {
  bool ran = false;
  std::thread renderThread([&] {
    if (!canvas_->begin()) return;
    // Sizes are in physical pixels: a width of 200 at scale 1.5 gives a viewport and projection
    // 300 wide.
    auto const pixelsW = static_cast<int>(width_ * canvas_->scale());
    auto const pixelsH = static_cast<int>(height_ * canvas_->scale());
    glViewport(0, 0, pixelsW, pixelsH);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Bottom is pixelsH and top is 0, which makes y grow downwards.
    glOrtho(0.0, pixelsW, pixelsH, 0.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    draw();
    glFinish();
    canvas_->end();
    ran = true;
  });
  renderThread.join();
  ASSERT_TRUE(ran) << "the read-back window has no current OpenGL context";
}

RgbaImage GlReadbackHarness::readBackCurrent() {
  RgbaImage image;
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  image.width = viewport[2];
  image.height = viewport[3];
  std::vector<uint8_t> bottomUp(static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4);
  // Rows are packed without padding whatever alignment the drawing code left set, as the buffer
  // size assumes.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
  size_t const rowBytes = static_cast<size_t>(image.width) * 4;
  image.bytes.resize(bottomUp.size());
  for (int y = 0; y < image.height; ++y) {
    // OpenGL delivers the bottom row first, so rows are copied in reverse: with height 4, output
    // row 0 comes from row 3.
    std::copy_n(bottomUp.begin() + static_cast<long>((image.height - 1 - y) * rowBytes), rowBytes,
                image.bytes.begin() + static_cast<long>(y * rowBytes));
  }
  return image;
}

std::string keepFailedReadBack(RgbaImage const& image) {
  testing::TestInfo const* test = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = test != nullptr ? std::string(test->test_suite_name()) + "." + test->name() : "readback";
  // Parameterized tests have slashes in their names, which would be taken for folders:
  // "Sizes/Draw.Fills/0" becomes "Sizes_Draw.Fills_0". A second failure in the same test
  // overwrites its first picture.
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  std::filesystem::create_directories("readback-failures");
  std::string const path = (std::filesystem::current_path() / "readback-failures" / (name + ".png")).string();
  writePngFile(path, image.bytes, image.width, image.height);
  return path;
}

bool expectPixelNear(RgbaImage const& image, int x, int y, Rgba expected, int tolerance) {
  // Checked before at(), which would index outside the bytes. No picture is kept in this case.
  if (x < 0 || y < 0 || x >= image.width || y >= image.height) {
    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is outside the " << image.width << " x " << image.height
                  << " read-back";
    return false;
  }
  Rgba const got = image.at(x, y);
  auto near = [tolerance](int a, int b) { return a - b <= tolerance && b - a <= tolerance; };
  bool const ok = near(got.r, expected.r) && near(got.g, expected.g) && near(got.b, expected.b) &&
                  (expected.a < 0 || near(got.a, expected.a));
  if (!ok) {
    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is (" << got.r << ", " << got.g << ", " << got.b << ", " << got.a
                  << "), expected (" << expected.r << ", " << expected.g << ", " << expected.b << ", " << expected.a
                  << ") within " << tolerance << "; read-back kept as " << keepFailedReadBack(image);
  }
  return ok;
}
