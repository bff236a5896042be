/*
 * Checks the 2D projection by drawing one red pixel through it and reading the window back, and by
 * comparing OpenGL state before, inside and after it. OpenGL calls run in lambdas handed to the
 * harness's render thread, because a context is current on one thread at a time. Entering and
 * leaving come in pairs, so the projection stack does not grow from one case to the next.
 */
#include <GL/glew.h>

#include "opengl_directx/QVGL2D.h"

#include <gtest/gtest.h>

#include "opengl_directx/QVTexture.h"
#include "tests/opengl_directx/TexturePictures.h"
#include "tests/support/gl/GuiTestRunner.h"

namespace {

// Texturing is off because a bound texture would otherwise change the red.
void drawOnePixelAtOrigin() {
  glDisable(GL_TEXTURE_2D);
  glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
  glBegin(GL_QUADS);
  glVertex2f(0.0f, 0.0f);
  glVertex2f(1.0f, 0.0f);
  glVertex2f(1.0f, 1.0f);
  glVertex2f(0.0f, 1.0f);
  glEnd();
}

class QVGL2DTest : public testing::Test {
 protected:
  void SetUp() override { SKIP_WITHOUT_TOOLKIT(); }

  // Draws a 1-pixel quad at (0, 0) in the projection of `enter` over a blue window.
  RgbaImage drawPixelAtOrigin(void (*enter)()) {
    RgbaImage image;
    harness.onRenderThread([&] {
      glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      enter();
      drawOnePixelAtOrigin();
      glDisable2D();
      image = harness.readBack();
    });
    return image;
  }

  GlReadbackHarness harness{32, 24};
};

// Right means correct here: the pixel is at the left in all four cases, in row 0 or in row 23.
TEST_F(QVGL2DTest, OriginLandsInTheRightCorner) {
  struct Case {
    char const* name;
    void (*enter)();
    int x, y;  // where the red pixel is, top-down
  } const cases[] = {
      {"top down", [] { glEnable2D(1, 32, 24, 1.0f); }, 0, 0},
      {"bottom up", [] { glEnable2D(0, 32, 24, 1.0f); }, 0, 23},
      // No size: the current viewport (the whole window) is used.
      {"top down over the viewport", [] { glEnable2D(1, 0, 24, 1.0f); }, 0, 0},
      {"scale below one pixel", [] { glEnable2D(1, 32, 24, 0.01f); }, 0, 0},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    RgbaImage const image = drawPixelAtOrigin(c.enter);
    expectPixelNear(image, c.x, c.y, kRed);
    expectPixelNear(image, c.x + 1, c.y, kBlue);
    // The vertical neighbour is taken inwards, row 1 for a pixel in row 0 and row 22 for one in
    // row 23, so it stays within the 24 rows.
    expectPixelNear(image, c.x, c.y == 0 ? 1 : c.y - 1, kBlue);
  }
}

TEST_F(QVGL2DTest, LeavingRestoresMatricesAndDepthState) {
  harness.onRenderThread([&] {
    // Turned on first, so that a restored state can be told from one merely left off.
    glEnable(GL_DEPTH_TEST);
    GLfloat before[16], after[16];
    glGetFloatv(GL_PROJECTION_MATRIX, before);
    glEnable2D(1, 32, 24, 1.0f);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    glDisable2D();
    glGetFloatv(GL_PROJECTION_MATRIX, after);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(before[i], after[i]);
    glDisable(GL_DEPTH_TEST);
  });
}

TEST_F(QVGL2DTest, OnlyTheOpenGLEngineEntersTwoD) {
  for (QVRenderEngineType engine : {kRenderEngineNone, kRenderEngineOpenGL}) {
    SCOPED_TRACE(engine);
    harness.onRenderThread([&] {
      QVTexture::setRenderEngine(engine, nullptr, nullptr);
      // Set beforehand, so the mode check below also holds for the engine under which enable2D()
      // pushes nothing.
      glMatrixMode(GL_MODELVIEW);
      GLint depthBefore = 0, depthInside = 0, depthAfter = 0, modeInside = 0;
      glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depthBefore);
      enable2D(1, 32, 24, 1.0f, nullptr, nullptr);
      glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depthInside);
      glGetIntegerv(GL_MATRIX_MODE, &modeInside);
      disable2D(nullptr, nullptr);
      glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depthAfter);
      EXPECT_EQ(depthInside, depthBefore + (engine == kRenderEngineOpenGL ? 1 : 0));
      EXPECT_EQ(modeInside, GL_MODELVIEW);
      EXPECT_EQ(depthAfter, depthBefore);
    });
  }
}

}  // namespace
