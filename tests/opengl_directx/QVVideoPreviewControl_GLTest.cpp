#include "tests/opengl_directx/CanvasWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "opengl_directx/QVGL2D.h"
#include "opengl_directx/QVTextureOpenGL.h"
#include "opengl_directx/RetinaHelper.h"
#include "tests/opengl_directx/TexturePictures.h"
#include "tests/support/LogCapture.h"
#include "tests/support/OwnWindowPicture.h"
#include "tests/support/gl/GuiTestRunner.h"
#include "tests/support/gl/SerialRenderThread.h"

namespace {

class QVVideoPreviewControl_GLTest : public testing::Test {
 protected:
  void SetUp() override { SKIP_WITHOUT_TOOLKIT(); }
};

TEST_F(QVVideoPreviewControl_GLTest, DrawsATextureUploadedInTheVideoPass) {
  CanvasWindow window;
  SerialRenderThread render;
  FunctionPasses passes;
  std::unique_ptr<QVTextureOpenGL> texture;
  RgbaImage skinPixels;
  passes.draw[1] = [&](double) {
    if (texture) return;
    texture = std::make_unique<QVTextureOpenGL>(0, 1.0f);
    std::vector<uint8_t> red = solidPicture(8, 8, kRed);
    texture->initWithOrRefreshData(red.data(), 8, 8, kPixelFormatBGRA, 0);
  };
  passes.draw[0] = [&](double) {
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable2D(1, CanvasWindow::kSkinW, CanvasWindow::kSkinH, 1.0f);
    glDisable(GL_BLEND);
    if (texture) texture->drawRect(0, 0, 8, 8, 4, 4, 0, 1, 1, 0, 1, false);
    skinPixels = GlReadbackHarness::readBackCurrent();
    glDisable2D();
  };
  window.video->setPasses(&passes);
  window.skin->setPasses(&passes);
  render.run([&] {
    window.video->Render(0.01);
    window.skin->Render(0.01);
    texture.reset();
    window.skin->DeinitGL();
    window.video->DeinitGL();
  });
  ASSERT_EQ(passes.count[0], 1);
  expectPixelNear(skinPixels, 6, 6, kRed);
  expectPixelNear(skinPixels, 1, 1, kBlue);
}

// The colour of a pixel of a window as the X server shows it (not the GL back buffer).
Rgba shownPixel(wxGLCanvas* window, int x, int y) {
  auto* display = static_cast<Display*>(wxGetX11Display());
  XImage* image = XGetImage(display, window->GetXWindow(), x, y, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return {0, 0, 0, 0};
  unsigned long const p = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  return {static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff), static_cast<int>(p & 0xff), 255};
}

// The toolkit reports a window shown before the X server has mapped it; what is drawn into
// it until then is lost.
bool viewable(wxGLCanvas* window) {
  auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    XWindowAttributes a{};
    if (XGetWindowAttributes(static_cast<Display*>(wxGetX11Display()), window->GetXWindow(), &a) &&
        a.map_state == IsViewable)
      return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    processToolkitEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool shows(wxGLCanvas* window, int x, int y, Rgba colour,
           std::chrono::milliseconds wait = std::chrono::milliseconds(5000)) {
  auto const deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    Rgba const p = shownPixel(window, x, y);
    if (p.r == colour.r && p.g == colour.g && p.b == colour.b) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    processToolkitEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Where the driver copies areas of the back buffer to the window, the skin canvas keeps its
// back buffer and presents only the areas its passes changed (the whole window when they name
// none), and nothing when they drew nothing new.
TEST_F(QVVideoPreviewControl_GLTest, OnlyTheChangedAreasArePresentedWhereTheBackBufferIsKept) {
  CanvasWindow window;
  SerialRenderThread render;
  FunctionPasses passes;
  float clear[3] = {1, 0, 0};
  passes.draw[0] = [&](double) {
    glClearColor(clear[0], clear[1], clear[2], 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  };
  window.video->setPasses(&passes);
  window.skin->setPasses(&passes);
  ASSERT_TRUE(viewable(window.skin));
  testsupport::keepOwnPicture(static_cast<Display*>(wxGetX11Display()), window.skin->GetXWindow());
  // The toolkit may still size or expose the window once after it is mapped, which clears what
  // was drawn; the application redraws on that, and so does this start until red stays.
  render.run([&] { window.video->Render(0.01); });  // the context the skin's shares
  auto const settle = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  do {
    render.run([&] {
      window.skin->Render(0.01);  // the first, like any after a size change, swaps
      window.skin->Render(0.01);
    });
  } while (!shows(window.skin, CanvasWindow::kSkinW / 2, CanvasWindow::kSkinH / 2, kRed, std::chrono::milliseconds(500)) &&
           std::chrono::steady_clock::now() < settle);
  if (passes.presentation != QVPresentation::kAreas) {
    render.run([&] {
      window.skin->DeinitGL();
      window.video->DeinitGL();
    });
    GTEST_SKIP() << "the driver only swaps";
  }
  int const w = CanvasWindow::kSkinW, h = CanvasWindow::kSkinH;
  EXPECT_TRUE(shows(window.skin, w / 2, h / 2, kRed));
  EXPECT_TRUE(shows(window.skin, 2, h - 3, kRed));

  clear[0] = 0, clear[2] = 1;  // blue in the back buffer, 10 x 10 of it at the bottom left presented
  passes.areas = {{0, 0, 10, 10}};
  render.run([&] { window.skin->Render(0.01); });
  EXPECT_TRUE(shows(window.skin, 2, h - 3, kBlue));
  EXPECT_TRUE(shows(window.skin, w / 2, h / 2, kRed)) << "outside the changed area the window keeps its picture";

  passes.drewSomething = false;
  passes.areas.clear();
  render.run([&] { window.skin->Render(0.01); });
  EXPECT_TRUE(shows(window.skin, w / 2, h / 2, kRed)) << "nothing new, nothing presented";

  passes.drewSomething = true;
  render.run([&] { window.skin->Render(0.01); });
  EXPECT_TRUE(shows(window.skin, w / 2, h / 2, kBlue)) << "no areas named: the whole window";

  // Resized: the driver's buffer takes the new size, and areas of it are copied again.
  LogCapture log;
  int const w2 = w + 40, h2 = h + 20;
  bool sized = false;
  window.skin->Bind(wxEVT_SIZE, [&](wxSizeEvent& event) {
    event.Skip();
    sized = sized || event.GetSize() == wxSize(w2, h2);
  });
  window.frame->SetClientSize(w2 + 20, CanvasWindow::kVideoH + h2 + 20);
  window.skin->SetSize(w2, h2);
  auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!sized && std::chrono::steady_clock::now() < deadline) {
    processToolkitEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(sized) << "the toolkit never sent the resize";
  clear[1] = 1, clear[2] = 0;  // green
  render.run([&] {
    window.skin->Render(0.01);
    window.skin->Render(0.01);
  });
  EXPECT_TRUE(shows(window.skin, w2 - 3, 2, kGreen));
  clear[0] = 1, clear[1] = 0;  // red, 10 x 10 of it at the bottom left
  passes.areas = {{0, 0, 10, 10}};
  render.run([&] { window.skin->Render(0.01); });
  EXPECT_TRUE(shows(window.skin, 2, h2 - 3, kRed));
  EXPECT_TRUE(shows(window.skin, w2 - 3, 2, kGreen));
  EXPECT_EQ(log.lines("X error"), 0) << log.text();
  render.run([&] {
    window.skin->DeinitGL();
    window.video->DeinitGL();
  });
}

// Reports whatever factor the test sets, as a window moved between displays would.
class FakeRetinaHelper : public RetinaHelper {
 public:
  explicit FakeRetinaHelper(wxWindow* window) : RetinaHelper(window) {}
  float getBackingScaleFactor() const override { return factor; }
  float factor = 1.0f;
};

TEST_F(QVVideoPreviewControl_GLTest, TheScaleCallbackFiresOnlyWhenTheBackingScaleChanges) {
  CanvasWindow window;
  auto helper = std::make_unique<FakeRetinaHelper>(window.skin);
  FakeRetinaHelper* fake = helper.get();
  window.skin->setRetinaHelper(std::move(helper));
  std::vector<float> reloads;
  window.skin->setScaleChangedCallback(
      [](float scale, void* context) { static_cast<std::vector<float>*>(context)->push_back(scale); }, &reloads);
  SerialRenderThread render;
  FunctionPasses passes;
  window.skin->setPasses(&passes);
  auto sizeEventThenPass = [&](float factor) {
    fake->factor = factor;
    window.skin->publishSurface();
    render.run([&] {
      window.video->Render(0.01);
      window.skin->Render(0.01);
    });
  };
  sizeEventThenPass(1.0f);
  sizeEventThenPass(2.0f);
  EXPECT_EQ(passes.lastViewport[0][0], 2 * CanvasWindow::kSkinW);
  EXPECT_EQ(passes.lastViewport[0][1], 2 * CanvasWindow::kSkinH);
  sizeEventThenPass(2.0f);
  sizeEventThenPass(1.0f);
  EXPECT_EQ(reloads, (std::vector<float>{2.0f, 1.0f}));
  EXPECT_EQ(passes.lastViewport[0][0], CanvasWindow::kSkinW);
  render.run([&] {
    window.skin->DeinitGL();
    window.video->DeinitGL();
  });
}

// The driver takes a new window size only at a swap: the first pass after a resize that
// presents swaps, though passes that presented nothing (a skin not yet drawn) came between;
// a copy of the changed areas at the new size would fail, and the window would stay empty.
TEST_F(QVVideoPreviewControl_GLTest, AResizeIsSwappedByTheFirstPassThatPresents) {
  CanvasWindow window;
  SerialRenderThread render;
  FunctionPasses passes;
  window.skin->setPasses(&passes);
  QVPresentation inPresentingPass = QVPresentation::kAreas, afterTheSwap = QVPresentation::kSwap;
  render.run([&] {
    window.video->Render(0.01);
    passes.drewSomething = false;  // the canvas's first pass, which takes its size
    window.skin->Render(0.01);
    window.skin->Render(0.01);
    passes.drewSomething = true;
    window.skin->Render(0.01);
    inPresentingPass = passes.presentation;
    window.skin->Render(0.01);
    afterTheSwap = passes.presentation;
    window.skin->DeinitGL();
    window.video->DeinitGL();
  });
  if (afterTheSwap == QVPresentation::kSwap) GTEST_SKIP() << "this display's canvas swaps every frame";
  EXPECT_EQ(afterTheSwap, QVPresentation::kAreas);
  EXPECT_EQ(inPresentingPass, QVPresentation::kSwapOnce) << "the first pass that presents after the resize swaps";
}

// Run by ctest a second time with GDK_SCALE=2 (RetinaHelperTest.UnderGdkScale2).
TEST(RetinaHelperScale2Test, ADoubledDisplayDoublesTheSkinViewport) {
  SKIP_WITHOUT_TOOLKIT();
  char const* scale = std::getenv("GDK_SCALE");
  if (scale == nullptr || std::string(scale) != "2") GTEST_SKIP() << "runs under GDK_SCALE=2";
  CanvasWindow window;
  EXPECT_EQ(window.skin->retinaHelper()->getBackingScaleFactor(), 2.0f);
  SerialRenderThread render;
  FunctionPasses passes;
  window.skin->setPasses(&passes);
  render.run([&] {
    window.video->Render(0.01);
    window.skin->Render(0.01);
    window.skin->DeinitGL();
    window.video->DeinitGL();
  });
  wxSize const client = window.skin->GetClientSize();
  EXPECT_EQ(passes.lastViewport[0][0], 2 * client.x);
  EXPECT_EQ(passes.lastViewport[0][1], 2 * client.y);
}

}  // namespace
