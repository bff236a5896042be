#include "tests/opengl_directx/CanvasWindow.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "opengl_directx/QVGL2D.h"
#include "opengl_directx/QVTextureOpenGL.h"
#include "opengl_directx/RetinaHelper.h"
#include "tests/opengl_directx/TexturePictures.h"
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
