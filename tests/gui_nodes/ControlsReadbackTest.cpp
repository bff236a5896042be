// The controls drawn for real through OpenGL in a small window, over a skin image generated
// here, and read back.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "gui_nodes/QVNodeBackSolid.h"
#include "gui_nodes/QVNodeBeatPos.h"
#include "gui_nodes/QVNodeGrid.h"
#include "gui_nodes/QVNodeManager.h"
#include "gui_nodes/QVNodeText.h"
#include "opengl_directx/QVTextureOpenGL.h"
#include "tests/gui_nodes/ControlHarness.h"
#include "tests/support/gl/GlReadbackHarness.h"
#include "tests/support/gl/GuiTestRunner.h"

namespace {

constexpr Rgba kBlack{0, 0, 0, 255};
constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kGreen{0, 255, 0, 255};
constexpr Rgba kBlue{0, 0, 255, 255};

// A 256 x 256 skin image, transparent but for: the sel sprites (green) at (0, 100, 80, 40), a
// cell-over sprite (blue) at (200, 0, 16, 16) and the lit beat row (red) at (0, 200, 120, 30).
std::vector<uint8_t> skinImage() {
  std::vector<uint8_t> bytes(256 * 256 * 4, 0);
  auto fill = [&](int x0, int y0, int w, int h, Rgba c) {
    for (int y = y0; y < y0 + h; ++y) {
      for (int x = x0; x < x0 + w; ++x) {
        uint8_t* p = &bytes[(y * 256 + x) * 4];
        p[0] = static_cast<uint8_t>(c.b);
        p[1] = static_cast<uint8_t>(c.g);
        p[2] = static_cast<uint8_t>(c.r);
        p[3] = 255;
      }
    }
  };
  fill(0, 100, 80, 40, kGreen);
  fill(200, 0, 16, 16, kBlue);
  fill(0, 200, 120, 30, kRed);
  return bytes;
}

class ControlReadback : public testing::Test {
 protected:
  void SetUp() override { SKIP_WITHOUT_TOOLKIT(); }

  void TearDown() override {
    if (harness == nullptr) return;
    harness->onRenderThread([&] {
      delete QVDrawNode::mainTexture;
      QVDrawNode::mainTexture = nullptr;
    });
  }

  // One frame of `nodes` over black. Their textures go with the frame, on the thread that made
  // them, since the nodes die before the window does.
  RgbaImage frame(std::vector<QVDrawNode*> const& nodes) {
    if (harness == nullptr) harness = std::make_unique<GlReadbackHarness>(160, 120);
    RgbaImage image;
    harness->onRenderThread([&] {
      QVTexture::setRenderEngine(kRenderEngineOpenGL, nullptr, nullptr);
      if (QVDrawNode::mainTexture == nullptr) {
        QVDrawNode::mainTexture = QVTexture::createTexture(0, 1.0f);
        std::vector<uint8_t> sheet = skinImage();
        QVDrawNode::mainTexture->initWithOrRefreshData(sheet.data(), 256, 256, kPixelFormatBGRA, 0);
      }
      glClearColor(0, 0, 0, 1);
      glClear(GL_COLOR_BUFFER_BIT);
      for (QVDrawNode* node : nodes) node->render(0.0);
      image = harness->readBack();
      for (QVDrawNode* node : nodes) node->destroyTexture();
    });
    return image;
  }

  std::unique_ptr<GlReadbackHarness> harness;
  QVNodeManager manager;
};

class QVNodeGridReadbackTest : public ControlReadback {};
class QVNodeBeatPosReadbackTest : public ControlReadback {};
class QVNodeBackSolidReadbackTest : public ControlReadback {};
class QVNodeTextReadbackTest : public ControlReadback {};

TEST_F(QVNodeGridReadbackTest, GridShowsOnHoveredAndClickedCellsInPlace) {
  // 4 x 2 cells of 20 x 20 at (10, 10); the cell-over sprite sits 2 in, 4 apart.
  QVNodeGrid grid{&manager, nullptr, 1.0f, 0, -1, -1};
  applySkin(grid, {{"posx", "10"}, {"posy", "10"}, {"width", "80"}, {"height", "40"}, {"selx", "0"}, {"sely", "100"},
                   {"totalrows", "2"}, {"totalcolumns", "4"}, {"celloverx", "200"}, {"cellovery", "0"},
                   {"celloverw", "16"}, {"celloverh", "16"}, {"celloveroffsetx", "2"}, {"celloveroffsety", "2"},
                   {"celloverspacex", "4"}, {"celloverspacey", "4"}});
  grid.setCell(1, 0, true, false);
  sendEvent(grid, kNodeButtonDown, 50, 30);  // clicks row 1, column 2
  sendEvent(grid, kNodeCursorMoves, 5, 5);   // hovers row 0, column 0
  RgbaImage const image = frame({&grid});
  expectPixelNear(image, 20, 40, kGreen, 8);  // the on cell
  expectPixelNear(image, 20, 20, kBlue, 8);   // hovered: 10 + 2 + 8
  expectPixelNear(image, 60, 40, kBlue, 8);   // clicked: 10 + 2 + 2 x 20 + 8, 10 + 2 + 20 + 8
  expectPixelNear(image, 80, 20, kBlack, 8);  // an off cell
  expectPixelNear(image, 11, 11, kBlack, 8);  // the cell-over sprite is inset
}

TEST_F(QVNodeBeatPosReadbackTest, BeatLightLandsOnItsQuarter) {
  QVNodeBeatPos beats{&manager, nullptr, 1.0f, 0, -1, -1};
  applySkin(beats, {{"posx", "20"}, {"posy", "70"}, {"width", "120"}, {"height", "30"}, {"onx", "0"}, {"ony", "200"}});
  beats.updatePos(2);
  RgbaImage const image = frame({&beats});
  for (int x : {81, 95, 109}) expectPixelNear(image, x, 85, kRed, 8);
  for (int x : {78, 112, 30}) expectPixelNear(image, x, 85, kBlack, 8);
}

TEST_F(QVNodeBackSolidReadbackTest, RoundedBackgroundLeavesItsCornersClear) {
  QVNodeBackSolid back{&manager, nullptr, 1.0f, 0, -1, -1};
  applySkin(back, {{"posx", "100"}, {"posy", "10"}, {"width", "40"}, {"height", "20"}, {"color", "#FF0000"},
                   {"roundrectradius", "6"}});
  RgbaImage const image = frame({&back});
  for (auto [x, y] : {std::pair{100, 10}, {139, 10}, {100, 29}, {139, 29}}) expectPixelNear(image, x, y, kBlack, 8);
  for (auto [x, y] : {std::pair{120, 20}, {120, 10}, {100, 20}}) expectPixelNear(image, x, y, kRed, 8);
}

// The smallest box around the bright pixels.
struct Ink {
  int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
};

Ink inkOf(RgbaImage const& image) {
  Ink ink;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      Rgba const p = image.at(x, y);
      if (p.r + p.g + p.b < 3 * 100) continue;
      ink.left = std::min(ink.left, x);
      ink.right = std::max(ink.right, x);
      ink.top = std::min(ink.top, y);
      ink.bottom = std::max(ink.bottom, y);
    }
  }
  return ink;
}

TEST_F(QVNodeTextReadbackTest, CaptionInkStaysInsideItsBoxForEachAlignment) {
  // A 120 x 30 box at (20, 40).
  struct Case {
    char const* align;
    int expectedCentreX;  // where the ink's middle should be, give or take the glyphs' bearings
  } const cases[] = {{"left", -1}, {"center", 80}, {"right", -2}};
  for (Case const& c : cases) {
    SCOPED_TRACE(c.align);
    auto label = std::make_unique<QVNodeText>(&manager, nullptr, 1.0f, 0, -1, -1);
    applySkin(*label, {{"posx", "20"}, {"posy", "40"}, {"width", "120"}, {"height", "30"}, {"transparent", "yes"},
                       {"fontcolor", "#FFFFFF"}, {"fontsize", "14"}, {"fontalign", c.align}});
    label->setCaption("Velmorant");
    Ink const ink = inkOf(frame({label.get()}));
    ASSERT_GE(ink.right, 0) << "some ink";
    EXPECT_GE(ink.left, 20);
    EXPECT_LE(ink.right, 139);
    EXPECT_GE(ink.top, 40);
    EXPECT_LE(ink.bottom, 69);
    if (c.expectedCentreX == -1) { EXPECT_LE(ink.left, 23) << "starts at the left edge"; }
    if (c.expectedCentreX == -2) { EXPECT_GE(ink.right, 135) << "ends at the right edge"; }
    if (c.expectedCentreX > 0) { EXPECT_NEAR((ink.left + ink.right) / 2.0, c.expectedCentreX, 3); }
  }
}

}  // namespace
