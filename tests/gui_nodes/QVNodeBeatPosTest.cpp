/*
 * Checks the row of four beat lights by looking at the sprites one render draws: first the unlit
 * row, then the lit light if there is one. The tests cover wide and tall nodes, beats outside the
 * row, and the light width and offset given by the skin.
 */
#include "gui_nodes/QVNodeBeatPos.h"

#include <gtest/gtest.h>

#include "gui_nodes/QVNodeManager.h"
#include "tests/gui_nodes/ControlHarness.h"

namespace {

// The lit light's sprite of one frame: (source x, y, w, h, place x, y); empty when none.
std::vector<double> litSprite(QVNodeBeatPos& node, RecordedSkin& skin, int index) {
  node.updatePos(index);
  // Discards sprites recorded earlier, so that what is taken after the render belongs to this
  // frame alone.
  skin.takeSprites();
  node.render(0.016);
  std::vector<DrawCall> sprites = skin.takeSprites();
  // The first sprite is the row of unlit lights.
  if (sprites.size() < 2) return {};
  return {sprites[1].v.begin(), sprites[1].v.begin() + 6};
}

TEST(QVNodeBeatPosTest, LightsTheBeatAlongTheLongerSide) {
  RecordedSkin skin;
  QVNodeManager manager;
  QVNodeBeatPos across{&manager, nullptr, 1.0f, 0, -1, -1};
  applySkin(across, {{"posx", "10"}, {"posy", "5"}, {"width", "120"}, {"height", "30"}, {"upx", "0"}, {"upy", "100"},
                     {"onx", "0"}, {"ony", "130"}});
  QVNodeBeatPos down{&manager, nullptr, 1.0f, 0, -1, -1};
  applySkin(down, {{"posx", "10"}, {"posy", "5"}, {"width", "20"}, {"height", "100"}, {"upx", "200"}, {"upy", "0"},
                   {"onx", "220"}, {"ony", "0"}});
  EXPECT_EQ(across.elementWidth, 30) << "a quarter of the longer side";
  EXPECT_EQ(down.elementWidth, 25);
  for (int index = 0; index < 4; ++index) {
    SCOPED_TRACE(index);
    double const u = 30.0 * index;
    // For beat 2 of the wide node, the lit sprite comes from x 60 in the row at y 130 and lands at
    // 10 + 60 = 70.
    EXPECT_EQ(litSprite(across, skin, index), (std::vector<double>{u, 130, 30, 30, 10 + u, 5}));
    double const v = 25.0 * index;
    EXPECT_EQ(litSprite(down, skin, index), (std::vector<double>{220, v, 20, 25, 10, 5 + v}));
  }
  // One before the first beat and one past the last: no light is lit.
  for (int index : {-1, 4}) {
    SCOPED_TRACE(index);
    EXPECT_TRUE(litSprite(across, skin, index).empty());
  }
}

TEST(QVNodeBeatPosTest, ElementWidthAndOffsetFromTheSkin) {
  RecordedSkin skin;
  QVNodeManager manager;
  QVNodeBeatPos node{&manager, nullptr, 1.0f, 0, -1, -1};
  struct Case {
    char const* width;
    // A width of 1 is raised to 2, while 0 and negative values fall back to a quarter of the
    // longer side, 120 / 4 = 30.
    int kept;
  } const cases[] = {{"20", 20}, {"1", 2}, {"0", 30}, {"-1", 30}};
  for (Case const& c : cases) {
    SCOPED_TRACE(c.width);
    applySkin(node, {{"posx", "0"}, {"posy", "0"}, {"width", "120"}, {"height", "30"}, {"upx", "0"}, {"upy", "100"},
                     {"elementwidth", c.width}, {"firstelementoffset", "3"}});
    EXPECT_EQ(node.elementWidth, c.kept);
    // Without "onx"/"ony" the lit row is the up sprite's.
    double const u = 2.0 * c.kept + 3;
    // With width 20 and offset 3, beat 2 starts at 2 x 20 + 3 = 43, both in the skin and on the
    // node.
    EXPECT_EQ(litSprite(node, skin, 2), (std::vector<double>{u, 100, double(c.kept), 30, u, 0}));
  }
}

}  // namespace
