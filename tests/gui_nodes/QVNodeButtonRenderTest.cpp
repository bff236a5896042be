/*
 * Draws a QVNodeButton in a window and checks the colours of the frame that comes back. The button
 * is built by make from skin attributes, window->draw runs its render and returns the image, and
 * the tests judge that image by pixel position.
 */
#include <gtest/gtest.h>

#include "gui_nodes/QVNodeButton.h"
#include "gui_nodes/QVNodeManager.h"
#include "tests/gui_nodes/ControlTestSupport.h"
#include "tests/gui_nodes/SkinReadback.h"

namespace {

class QVNodeButtonRenderTest : public SkinReadbackTest<QVNodeButton> {};

TEST_F(QVNodeButtonRenderTest, DownSpriteWhilePressed) {
  QVNodeButton& button = make({{"posx", "20"}, {"posy", "30"}, {"width", "40"}, {"height", "20"}, {"upx", "160"},
                               {"upy", "0"}, {"downx", "160"}, {"downy", "20"}});
  // The last 0 checks that the up sprite returns once the button is let go.
  for (int held : {0, 1, 0}) {
    SCOPED_TRACE(held);
    button.pressed[0] = held;
    RgbaImage const image = window->draw([&] { button.render(0.016); }, {&button});
    expectPixelNear(image, 40, 40, held != 0 ? kSkinYellow : kSkinBlue);
    // The button covers x 20 to 59, so x 61 lies just past its right edge and must stay black in
    // both states.
    expectPixelNear(image, 61, 40, kSkinBlack);
  }
}

// A white caption centred in a 120 x 40 box at (100, 100) lights pixels inside the box and
// none around it.
TEST_F(QVNodeButtonRenderTest, CaptionLiesInsideItsBox) {
  QVNodeButton& button = make({{"posx", "100"}, {"posy", "100"}, {"width", "120"}, {"height", "40"},
                               {"caption", "PLAY"}, {"fontsize", "16"}, {"fontalign", "center"},
                               {"fontcolor", "#FFFFFF"}, {"transparent", "yes"}});
  RgbaImage const image = window->draw([&] { button.render(0.016); }, {&button});
  int inside = 0;
  int around = 0;
  // The scan goes 10 pixels beyond the box on each side, so text spilling over an edge is counted
  // in around.
  for (int y = 90; y < 150; ++y) {
    for (int x = 90; x < 230; ++x) {
      bool const lit = image.at(x, y).r > 128;
      bool const inBox = x >= 100 && x < 220 && y >= 100 && y < 140;
      (inBox ? inside : around) += lit ? 1 : 0;
    }
  }
  EXPECT_GT(inside, 20);
  EXPECT_EQ(around, 0);
  if (HasFailure()) keepFailedReadBack(image);
}

}  // namespace
