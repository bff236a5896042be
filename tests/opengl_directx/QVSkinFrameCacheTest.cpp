#include <GL/glew.h>

#include "opengl_directx/QVSkinFrameCache.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "opengl_directx/QVRecordedDraw.h"
#include "opengl_directx/QVTexture.h"
#include "opengl_directx/QVTextureOpenGL.h"
#include "tests/support/gl/GlReadbackHarness.h"
#include "tests/support/gl/GuiTestRunner.h"

namespace {

constexpr int kCacheWidth = 160;
constexpr int kCacheHeight = 120;

std::vector<uint8_t> gradient(int w, int h) {
  std::vector<uint8_t> bgra(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &bgra[(static_cast<size_t>(y) * w + x) * 4];
      p[0] = static_cast<uint8_t>(x * 255 / w);
      p[1] = static_cast<uint8_t>(y * 255 / h);
      p[2] = static_cast<uint8_t>((x + y) & 0xff);
      p[3] = 255;
    }
  }
  return bgra;
}

std::vector<uint8_t> solid(int w, int h, uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
  std::vector<uint8_t> bgra(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < bgra.size(); i += 4) {
    bgra[i] = b;
    bgra[i + 1] = g;
    bgra[i + 2] = r;
    bgra[i + 3] = a;
  }
  return bgra;
}

// A small skin: a background, a translucent sprite that may move or turn, a stretched
// sprite whose picture may change, and a masked one, in this order.
struct Scene {
  std::unique_ptr<QVTexture> background, sprite, stretched, mask;
  float spriteX = 20, spriteY = 30, spriteAngle = 0, spriteAlpha = 0.75f;
  uint8_t stretchedRed = 200;
  // Extra drawing at the end of the frame (a texture changed or deleted after its draw).
  std::function<void()> extra;

  static std::unique_ptr<QVTexture> make(std::vector<uint8_t> pixels, int w, int h) {
    std::unique_ptr<QVTexture> texture(QVTexture::createTexture(1, 1.0f));
    texture->initWithOrRefreshData(pixels.data(), w, h, kPixelFormatBGRA, 0);
    return texture;
  }
  void build() {
    background = make(gradient(kCacheWidth, kCacheHeight), kCacheWidth, kCacheHeight);
    sprite = make(solid(32, 24, 0, 0, 255, 160), 32, 24);
    stretched = make(solid(8, 8, 0, 90, stretchedRed, 255), 8, 8);
    mask = make(solid(kCacheWidth, kCacheHeight, 255, 255, 255, 128), kCacheWidth, kCacheHeight);
  }
  void draw() const {
    background->drawRect(0, 0, kCacheWidth, kCacheHeight, 0, 0, 0, 1, 1, 0, 1, false);
    sprite->drawRect(0, 0, 32, 24, spriteX, spriteY, 1, 1, 1, spriteAngle, spriteAlpha, false);
    stretched->drawRectInRect(0, 0, 8, 8, 100, 10, 40, 50, 1, false, false);
    sprite->drawRectInRectWithMask(0, 0, 32, 24, 110, 80, mask.get(), 0, 0, nullptr, 0, 0, 1, 1, 0);
    if (extra) extra();
  }
  // The sprite premultiplied at the top right, then at (x, 64) with the blending it left.
  void drawKeepingBlend(float x) const {
    sprite->drawRect(0, 0, 32, 24, 124, 2, 2, 1, 1, 0, 1, false);
    sprite->drawRect(0, 0, 32, 24, x, 64, 0, 1, 1, 0, 0.5f, false);
  }
};

class QVSkinFrameCacheTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (guiToolkitStarted()) harness = new GlReadbackHarness(kCacheWidth, kCacheHeight);
  }
  static void TearDownTestSuite() {
    delete harness;
    harness = nullptr;
  }
  void SetUp() override { SKIP_WITHOUT_TOOLKIT(); }

  // The frame drawn straight into the window, and through the cache, on the render thread.
  static RgbaImage straight(Scene const& scene) {
    glClearColor(0.1f, 0.2f, 0.3f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    scene.draw();
    return harness->readBack();
  }
  // Kept in the window, the back buffer holds the last frame; else whatever is there goes.
  static RgbaImage cached(QVSkinFrameCache& cache, Scene const& scene, bool inWindow = false) {
    if (!inWindow) {
      glClearColor(0.1f, 0.2f, 0.3f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
    }
    EXPECT_TRUE(cache.beginFrame(kCacheWidth, kCacheHeight, inWindow));
    scene.draw();
    cache.endFrame();
    return harness->readBack();
  }

  static GlReadbackHarness* harness;
};

GlReadbackHarness* QVSkinFrameCacheTest::harness = nullptr;

// Frame after frame, whatever changed, the window shows what a whole redraw shows; a frame
// that draws what the last one drew redraws nothing; changes far apart redraw apart. So with
// the frame kept in a texture and copied, and kept in the window's back buffer.
TEST_F(QVSkinFrameCacheTest, EveryFrameMatchesAWholeRedraw) {
  struct Step {
    char const* what;
    std::function<void(Scene&)> change;
    bool redraws;
    int rectangles = -1;  // the damage's rectangles, where the step says
  };
  std::vector<uint8_t> later = solid(8, 8, 255, 0, 0, 255);
  std::unique_ptr<QVTexture> doomed;
  std::vector<Step> const steps = {
      {"first frame", [](Scene&) {}, true},
      {"nothing changed", [](Scene&) {}, false},
      {"sprite moved", [](Scene& s) { s.spriteX = 60; }, true},
      {"nothing changed after a move", [](Scene&) {}, false},
      {"sprite faded and the masked sprite's mask redrawn, far apart",
       [](Scene& s) {
         s.spriteAlpha = 0.5f;
         std::vector<uint8_t> const pixels = solid(kCacheWidth, kCacheHeight, 255, 255, 255, 200);
         s.mask->initWithOrRefreshData(const_cast<uint8_t*>(pixels.data()), kCacheWidth, kCacheHeight, kPixelFormatBGRA, 0);
       },
       true, 2},
      {"sprite moved far: where it was and where it is", [](Scene& s) { s.spriteX = 4; }, true, 2},
      {"sprite moved a little", [](Scene& s) { s.spriteX = 10; }, true, 1},
      {"sprite turned", [](Scene& s) { s.spriteAngle = 30; }, true},
      {"sprite faded", [](Scene& s) { s.spriteAlpha = 0.25f; }, true},
      {"picture uploaded again",
       [](Scene& s) {
         s.stretchedRed = 40;
         std::vector<uint8_t> const pixels = solid(8, 8, 0, 90, s.stretchedRed, 255);
         s.stretched->initWithOrRefreshData(const_cast<uint8_t*>(pixels.data()), 8, 8, kPixelFormatBGRA, 0);
       },
       true},
      {"picture changed after its draw in the frame",
       [&later](Scene& s) {
         s.extra = [&s, &later] {
           s.stretched->initWithOrRefreshData(later.data(), 8, 8, kPixelFormatBGRA, 0);
           s.stretched->drawRect(0, 0, 8, 8, 4, 100, 1, 1, 1, 0, 1, false);
         };
       },
       true},
      {"texture deleted after its draw in the frame",
       [&doomed](Scene& s) {
         s.extra = [&doomed] {
           doomed = Scene::make(solid(10, 10, 0, 255, 0, 255), 10, 10);
           doomed->drawRect(0, 0, 10, 10, 140, 100, 1, 1, 1, 0, 1, false);
           doomed.reset();
         };
       },
       true},
      {"extra drawing gone", [](Scene& s) { s.extra = nullptr; }, true},
      // A draw of blend mode 0 blends as the draw before it left blending: here a
      // premultiplied one far from it, which a redraw of the moved draw's area leaves out.
      {"a draw keeping the blending of a far one", [](Scene& s) { s.extra = [&s] { s.drawKeepingBlend(40); }; },
       true},
      {"that draw moved, the far one not redrawn", [](Scene& s) { s.extra = [&s] { s.drawKeepingBlend(44); }; },
       true, 1},
      {"extra drawing gone again", [](Scene& s) { s.extra = nullptr; }, true},
      {"nothing changed at the end", [](Scene&) {}, false},
  };
  for (bool inWindow : {false, true}) {
    SCOPED_TRACE(inWindow ? "kept in the window" : "kept in a texture");
    harness->onRenderThread([&] {
      QVTexture::setRenderEngine(kRenderEngineOpenGL, nullptr, nullptr);
      Scene plain, kept;
      plain.build();
      kept.build();
      QVSkinFrameCache cache;
      for (Step const& step : steps) {
        SCOPED_TRACE(step.what);
        step.change(kept);
        long const redrawnBefore = cache.framesRedrawn();
        RgbaImage const got = cached(cache, kept, inWindow);
        // Drawn second, into the same window: kept there, the frame is what the cache redraws.
        step.change(plain);
        RgbaImage const want = straight(plain);
        EXPECT_EQ(cache.framesRedrawn() - redrawnBefore, step.redraws ? 1 : 0);
        if (step.rectangles >= 0) { EXPECT_EQ(cache.lastDamageRectangles(), step.rectangles); }
        ASSERT_EQ(got.bytes.size(), want.bytes.size());
        if (got.bytes != want.bytes) {
          ADD_FAILURE() << "kept frame differs from a whole redraw: " << keepFailedReadBack(got);
          keepFailedReadBack(want);
        }
      }
      cache.release();
      QVTexture::setRenderEngine(0, nullptr, nullptr);
    });
  }
}

TEST_F(QVSkinFrameCacheTest, OffOrWithoutTheOpenGLEngineTheFrameIsDrawnStraight) {
  harness->onRenderThread([&] {
    QVSkinFrameCache cache;
    QVTexture::setRenderEngine(0, nullptr, nullptr);
    EXPECT_FALSE(cache.beginFrame(kCacheWidth, kCacheHeight));
    QVTexture::setRenderEngine(kRenderEngineOpenGL, nullptr, nullptr);
    cache.setEnabled(false);
    EXPECT_FALSE(cache.beginFrame(kCacheWidth, kCacheHeight));
    EXPECT_EQ(QVSkinFrameCache::recording(), nullptr);
    cache.setEnabled(true);
    ASSERT_TRUE(cache.beginFrame(kCacheWidth, kCacheHeight));
    EXPECT_EQ(QVSkinFrameCache::recording(), &cache);
    cache.endFrame();
    EXPECT_EQ(QVSkinFrameCache::recording(), nullptr);
    GLint binding = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &binding);
    EXPECT_EQ(binding, 0) << "the window's frame buffer is left bound";
    cache.release();
    QVTexture::setRenderEngine(0, nullptr, nullptr);
  });
}

// A frame that changed nothing leaves the window as it is (nothing to present), unless the
// caller needs the copy or the window never had the kept frame; a change is always copied.
TEST_F(QVSkinFrameCacheTest, AnUnchangedFrameIsCopiedOnlyWhenAsked) {
  harness->onRenderThread([&] {
    QVTexture::setRenderEngine(kRenderEngineOpenGL, nullptr, nullptr);
    Scene scene;
    scene.build();
    QVSkinFrameCache cache;
    struct Step {
      char const* what;
      bool change;
      bool mustCopy;
      bool copied;
    };
    Step const steps[] = {
        {"first frame, copy not asked", false, false, true},
        {"nothing changed", false, false, false},
        {"nothing changed, copy asked", false, true, true},
        {"changed", true, false, true},
        {"nothing changed after the change", false, false, false},
    };
    for (Step const& step : steps) {
      SCOPED_TRACE(step.what);
      if (step.change) scene.spriteX += 7;
      glClearColor(1, 0, 1, 1);  // what the window shows when the frame is not copied
      glClear(GL_COLOR_BUFFER_BIT);
      ASSERT_TRUE(cache.beginFrame(kCacheWidth, kCacheHeight));
      scene.draw();
      EXPECT_EQ(cache.endFrame(step.mustCopy), step.copied);
      RgbaImage const got = harness->readBack();
      if (step.copied) {
        EXPECT_TRUE(got.bytes == straight(scene).bytes) << keepFailedReadBack(got);
      } else {
        expectPixelNear(got, 1, 1, Rgba{255, 0, 255, -1}, 0);
      }
    }
    cache.release();
    QVTexture::setRenderEngine(0, nullptr, nullptr);
  });
}

// Where the window's back buffer keeps its pixels between presents, the frame is kept there:
// a change is redrawn only where it happened, and those areas are what the canvas presents. A
// mark far from the change stands for pixels a whole redraw or copy would overwrite.
TEST_F(QVSkinFrameCacheTest, AFrameKeptInTheBackBufferRedrawsAndPresentsOnlyTheChangedAreas) {
  harness->onRenderThread([&] {
    QVTexture::setRenderEngine(kRenderEngineOpenGL, nullptr, nullptr);
    Scene scene;
    scene.build();
    QVSkinFrameCache cache;
    auto mark = [] {
      glEnable(GL_SCISSOR_TEST);
      glScissor(kCacheWidth - 6, 2, 4, 4);
      glClearColor(1, 0, 1, 1);
      glClear(GL_COLOR_BUFFER_BIT);
      glDisable(GL_SCISSOR_TEST);
    };
    struct Step {
      char const* what;
      bool move, mustCopy, kept;
      bool areas;      // changed areas named (else the whole window is presented)
      bool markStays;  // only the change was redrawn in the window
    } const steps[] = {
        {"first frame kept in the window", false, false, true, false, false},
        {"a move", true, false, true, true, true},
        {"a move, the whole asked for", true, true, true, false, true},
        {"a move kept in the texture (the canvas swaps)", true, false, false, false, false},
        {"a move kept in the window again", true, false, true, false, false},
        {"a move again", true, false, true, true, true},
    };
    for (Step const& step : steps) {
      SCOPED_TRACE(step.what);
      if (step.move) scene.spriteX += 5;
      mark();
      ASSERT_TRUE(cache.beginFrame(kCacheWidth, kCacheHeight, step.kept));
      scene.draw();
      EXPECT_TRUE(cache.endFrame(step.mustCopy));
      EXPECT_EQ(!cache.changedAreas().empty(), step.areas);
      for (QVWindowArea const& area : cache.changedAreas()) EXPECT_LT(area.x + area.width, kCacheWidth - 6);
      RgbaImage const got = harness->readBack();
      straight(scene);
      if (step.markStays) mark();
      EXPECT_TRUE(got.bytes == harness->readBack().bytes) << keepFailedReadBack(got);
    }
    cache.release();
    QVTexture::setRenderEngine(0, nullptr, nullptr);
  });
}

// A turned or scaled draw reaches beyond its unturned rectangle: the area a changed draw
// covers must hold every corner.
TEST(QVRecordedDrawTest, BoundsHoldTheTurnedAndScaledQuad) {
  struct Case {
    char const* what;
    QVRecordedDraw::Kind kind;
    std::vector<float> args;
    float left, top, right, bottom;  // the exact quad, before the margin
  };
  std::vector<Case> const cases = {
      {"plain", QVRecordedDraw::kRect, {0, 0, 20, 10, 5, 5, 1, 1, 0, 1}, 5, 5, 25, 15},
      {"scaled about the centre", QVRecordedDraw::kRect, {0, 0, 20, 10, 5, 5, 2, 1, 0, 1}, -5, 5, 35, 15},
      {"turned a quarter", QVRecordedDraw::kRect, {0, 0, 20, 10, 5, 5, 1, 1, 90, 1}, 10, 0, 20, 20},
      {"stretched into a rectangle", QVRecordedDraw::kRectInRect, {0, 0, 8, 8, 100, 10, 40, 50}, 100, 10, 140, 60},
      {"masked and turned", QVRecordedDraw::kMasked, {0, 0, 20, 10, 5, 5, 0, 0, 0, 0, 1, 1, 90}, 10, 0, 20, 20},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    QVRecordedDraw draw{};
    draw.kind = c.kind;
    draw.scale = 1.0f;
    std::copy(c.args.begin(), c.args.end(), draw.args);
    QVRecordedDraw::Bounds const b = draw.bounds();
    EXPECT_FALSE(b.everything);
    EXPECT_LE(b.left, c.left + 0.01f);
    EXPECT_LE(b.top, c.top + 0.01f);
    EXPECT_GE(b.right, c.right - 0.01f);
    EXPECT_GE(b.bottom, c.bottom - 0.01f);
    EXPECT_GT(b.left, c.left - 4);
    EXPECT_LT(b.right, c.right + 4);
  }
  QVRecordedDraw full{};
  full.kind = QVRecordedDraw::kFull;
  EXPECT_TRUE(full.bounds().everything);
}

}  // namespace
