/*
 * Draws 5000 vertical red lines in one bulk run on the harness's render thread, then reads the
 * picture back and samples columns from all three batches, so a batch lost at a changeover shows
 * as a column left black.
 */
#include <GL/glew.h>

#include "opengl_directx/QVBulkLines.h"

#include <gtest/gtest.h>

#include "opengl_directx/QVTexture.h"
#include "tests/support/gl/GlReadbackHarness.h"
#include "tests/support/gl/GuiTestRunner.h"

namespace {

constexpr int kWidth = 200;
constexpr int kHeight = 40;
constexpr int kLines = 5000;  // two full batches and part of a third
// Has to divide evenly, here 5000 / 200 = 25, as a remainder would push the last lines past column
// 199.
constexpr int kLinesPerColumn = kLines / kWidth;

TEST(QVBulkLinesTest, LinesBeyondOneBatchAreAllDrawnInTheSameFrame) {
  SKIP_WITHOUT_TOOLKIT();
  GlReadbackHarness harness(kWidth, kHeight);
  RgbaImage image;
  harness.onRenderThread([&] {
    QVTexture::setRenderEngine(kRenderEngineOpenGL, nullptr, nullptr);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    updateWaveformScaleFactor(harness.contentScale());
    startDrawingBulkLines(1, 1, 0, 0, 1);
    // Line i stands in column i / 25, so each batch fills its own band of columns.
    for (int i = 0; i < kLines; ++i) {
      float const x = static_cast<float>(i / kLinesPerColumn) + 0.5f;
      addBulkLine(x, 0, x, kHeight);
    }
    finishDrawingBulkLines();
    image = harness.readBack();
    QVTexture::setRenderEngine(0, nullptr, nullptr);
  });
  // A picture of the wrong width ends the test before any column is looked up.
  ASSERT_EQ(image.width, kWidth);
  Rgba const red{255, 0, 0, -1};
  int const firstBatchColumn = 10;                                              // lines 250..274
  int const middleBatchColumn = (kBulkLinesPerBatch + 100) / kLinesPerColumn;   // second batch
  int const lastBatchColumn = kWidth - 1;                                       // lines 4975..4999
  for (int column : {0, firstBatchColumn, middleBatchColumn, lastBatchColumn}) {
    expectPixelNear(image, column, kHeight / 2, red);
  }
}

}  // namespace
