// Controls drawn by real OpenGL under Xvfb from a small generated skin image, read back as
// pixels. The skin (256 x 128, B,G,R,A):
//   (0, 0, 100, 20)     slider track, grey        (0, 20, 100, 20)   lit track, green
//   (100, 0, 60, 60)    knob face, grey           (100, 60, 60, 60)  lit ring, green
//   (160, 0, 40, 20)    button up, blue           (160, 20, 40, 20)  button down, yellow
// Everything else is transparent.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "gui_nodes/QVNodeManager.h"
#include "opengl_directx/QVTextureOpenGL.h"
#include "tests/gui_nodes/ControlTestSupport.h"
#include "tests/support/gl/GlReadbackHarness.h"
#include "tests/support/gl/GuiTestRunner.h"

constexpr Rgba kSkinGrey{64, 64, 64, 255};
constexpr Rgba kSkinGreen{0, 255, 0, 255};
constexpr Rgba kSkinBlue{0, 0, 255, 255};
constexpr Rgba kSkinYellow{255, 255, 0, 255};
constexpr Rgba kSkinBlack{0, 0, 0, 255};

inline std::vector<uint8_t> generatedSkin() {
  constexpr int kWidth = 256;
  std::vector<uint8_t> bytes(kWidth * 128 * 4, 0);
  auto const fill = [&](int x0, int y0, int w, int h, Rgba c) {
    for (int y = y0; y < y0 + h; ++y) {
      for (int x = x0; x < x0 + w; ++x) {
        uint8_t* p = &bytes[(static_cast<size_t>(y) * kWidth + x) * 4];
        p[0] = static_cast<uint8_t>(c.b);
        p[1] = static_cast<uint8_t>(c.g);
        p[2] = static_cast<uint8_t>(c.r);
        p[3] = static_cast<uint8_t>(c.a);
      }
    }
  };
  fill(0, 0, 100, 20, kSkinGrey);
  fill(0, 20, 100, 20, kSkinGreen);
  fill(100, 0, 60, 60, kSkinGrey);
  fill(100, 60, 60, 60, kSkinGreen);
  fill(160, 0, 40, 20, kSkinBlue);
  fill(160, 20, 40, 20, kSkinYellow);
  return bytes;
}

// One window for a suite; draws nodes over black with the skin texture installed.
class SkinReadback {
 public:
  SkinReadback() : harness_(320, 240) {}
  ~SkinReadback() {
    harness_.onRenderThread([] {
      delete QVDrawNode::mainTexture;
      QVDrawNode::mainTexture = nullptr;
    });
  }
  SkinReadback(SkinReadback const&) = delete;
  SkinReadback& operator=(SkinReadback const&) = delete;

  // Runs `draw` on the render thread with blending as the render loop sets it, then the
  // nodes in `release` give their textures back; returns the window's pixels.
  RgbaImage draw(std::function<void()> const& drawNodes, std::vector<QVDrawNode*> const& release = {}) {
    RgbaImage image;
    harness_.onRenderThread([&] {
      QVTexture::setRenderEngine(kRenderEngineOpenGL, nullptr, nullptr);
      if (QVDrawNode::mainTexture == nullptr) {
        auto* skin = new QVTextureOpenGL(0, 1.0f);
        skin->setScallingNone(1);
        std::vector<uint8_t> bytes = generatedSkin();
        skin->initWithOrRefreshData(bytes.data(), 256, 128, kPixelFormatBGRA, 0);
        QVDrawNode::mainTexture = skin;
      }
      glClearColor(0, 0, 0, 1);
      glClear(GL_COLOR_BUFFER_BIT);
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      drawNodes();
      image = harness_.readBack();
      for (QVDrawNode* node : release) node->destroyTexture();
    });
    return image;
  }

 private:
  GlReadbackHarness harness_;
};

// A suite of one control class drawn into the shared read-back window: the window lives for
// the suite, each test makes its nodes from skin attributes (owned by the test's manager).
template <typename Node>
class SkinReadbackTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (guiToolkitStarted()) window = new SkinReadback();
  }
  static void TearDownTestSuite() {
    delete window;
    window = nullptr;
  }
  void SetUp() override { SKIP_WITHOUT_TOOLKIT(); }

  Node& make(ControlAttributes attributes) {
    auto* node = new Node(&manager, nullptr, 1.0f, 0, 1, 0);
    CQVParameterList list = controlAttributes(attributes);
    node->refreshCoordinates(&list);
    return *node;
  }

  static inline SkinReadback* window = nullptr;
  QVNodeManager manager;
};
