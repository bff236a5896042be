#include <GL/glew.h>

#include <gtest/gtest.h>

#include "gui_nodes/QVNodePlaylist.h"
#include "tests/gui_nodes/PlaylistFixture.h"
#include "tests/support/gl/GlReadbackHarness.h"
#include "tests/support/gl/GuiTestRunner.h"

namespace {

class QVNodePlaylistReadbackTest : public PlaylistFixture {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_TOOLKIT();
    PlaylistFixture::SetUp();
  }

  // Draws a 20-row list with the cursor on row 3 and rows 7 and 8 marked; returns the window.
  RgbaImage drawList(int displayMode, int w, int h) {
    QVNodePlaylist* v = makeView(0, w, h, displayMode);
    v->colorLine1 = {0, 0, 0, 1};
    v->colorLine2 = {0, 0, 0.4f, 1};
    v->colorCursor = {1, 0, 0, 1};
    QVList* list = makeList(20);
    v->changeList(list);
    list->setMainCursor(3, false, true);
    list->insert(7, 1);
    list->insert(8, 1);
    GlReadbackHarness harness(w, h);
    RgbaImage image;
    harness.onRenderThread([&] {
      QVTexture::setRenderEngine(kRenderEngineOpenGL, nullptr, nullptr);
      glClearColor(0, 1, 0, 1);
      glClear(GL_COLOR_BUFFER_BIT);
      v->render(0.016);
      image = harness.readBack();
      v->destroyTexture();
      QVTexture::setRenderEngine(RecordingTexture::kEngine, nullptr, nullptr);
    });
    return image;
  }

  // The frame's left pixel and a background pixel right of the texts, for every row.
  static void expectRows(RgbaImage const& image, int top, int rowHeight, int bgX) {
    Rgba const red{255, 0, 0, -1}, black{0, 0, 0, -1}, blue{0, 0, 102, -1};
    for (int row = 0; row < 20; ++row) {
      SCOPED_TRACE(row);
      int const y = top + row * rowHeight + rowHeight / 2;
      bool const selected = row == 3 || row == 7 || row == 8;
      Rgba const background = row % 2 ? black : blue;
      expectPixelNear(image, 0, y, selected ? red : background, 8);
      expectPixelNear(image, bgX, top + row * rowHeight + 2, background, 8);
    }
  }
};

TEST_F(QVNodePlaylistReadbackTest, RichRowsShowTheCursorAndMarkedRows) {
  RgbaImage const image = drawList(QVNodePlaylist::kDisplayRich, 320, 840);
  expectRows(image, 0, 42, 300);
}

TEST_F(QVNodePlaylistReadbackTest, ColumnRowsShowTheCursorAndMarkedRows) {
  RgbaImage const image = drawList(QVNodePlaylist::kDisplayColumns, 320, 19 + 20 * 19);
  expectRows(image, 19, 19, 250);  // x 250 lies in the wide filename column, left of its text end
}

}  // namespace
