// The ring progress, beat difference, sequencer row and play ring.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gui/QVDrawContext.h"
#include "gui_nodes/QVNodeBeatDiff.h"
#include "gui_nodes/QVNodePlayLive.h"
#include "gui_nodes/QVNodeRoundedProgress.h"
#include "gui_nodes/QVNodeSequencerPos.h"
#include "tests/gui_nodes/NodeTestSupport.h"

namespace {

// Global because recordAction is a plain function and has no object to store into. Tests that read
// it have to empty it first.
std::vector<int> actionValues;
void recordAction(int value, int, int, QVDrawNode*) { actionValues.push_back(value); }

// R, G, B, A of the node's drawing at a logical point.
std::vector<int> drawingPixel(QVDrawNode& node, float x, float y) {
  // The point is in the node's own coordinates and must lie inside the drawing. It is scaled to
  // pixels, then turned into an offset of four bytes per pixel, row by row.
  QVDrawContext& dc = *node.drawContext;
  int const px = static_cast<int>(x * dc.getScale());
  int const py = static_cast<int>(y * dc.getScale());
  unsigned char const* p = dc.getDataAlwaysInRGBA(true) + (static_cast<size_t>(py) * dc.getWidth() + px) * 4;
  return {p[0], p[1], p[2], p[3]};
}

// Sends any event code, releases and keys included, with button 0 and coordinates relative to the
// node. The result tells whether the node handled it.
bool press(QVDrawNode& node, int code, float x, float y) {
  return node.executeActionInternal(code, 0, x, y, 0, -1, 0, -1, -1, -1, L' ', -1);
}

// The skin is the first member, so it is in place before the manager and the ring are built and
// goes away after them.
class QVNodeRoundedProgressTest : public ::testing::Test {
 protected:
  QVNodeRoundedProgressTest() : ring(new QVNodeRoundedProgress(&manager, 1, 0, 0, -1)) { actionValues.clear(); }
  void layout(std::initializer_list<std::pair<char const*, std::string>> extra) {
    CQVParameterList list = attributes({{"width", "100"}, {"height", "100"}, {"posx", "10"}, {"posy", "20"}});
    for (auto const& [name, value] : extra) list.Add(name, value.c_str());
    ring->refreshCoordinates(&list);
  }
  // Whether the arc covers the point 30 px from the centre, clockwise from the top.
  bool arcCovers(double degrees) {
    // Zero degrees gives (50, 20), straight above the centre, and 90 gives (80, 50). An alpha
    // above 128 means more than half covered, so the tests probe a few degrees away from the arc's
    // ends, where edge smoothing could blur the answer.
    double const a = degrees * M_PI / 180;
    return drawingPixel(*ring, static_cast<float>(50 + 30 * std::sin(a)), static_cast<float>(50 - 30 * std::cos(a)))[3] >
           128;
  }
  RecordingSkin skin;
  QVNodeManager manager;
  QVNodeRoundedProgress* ring;
};

// With 8 positions a step is 45 degrees. 0.3 * 8 = 2.4 is cut to 2 steps, hence 90 degrees, and
// the bare point at 350 shows that the arc starts at the top and runs clockwise.
TEST_F(QVNodeRoundedProgressTest, TheArcGrowsInWholeStepsFromTheTop) {
  layout({{"positions", "8"}});
  ring->updatePos(0.3f);
  ring->render(0);
  EXPECT_FLOAT_EQ(ring->arcDegrees(), 90);
  EXPECT_TRUE(arcCovers(10));
  EXPECT_TRUE(arcCovers(80));
  EXPECT_FALSE(arcCovers(100));
  EXPECT_FALSE(arcCovers(350));

  // A layout without positions removes the steps, so 0.3 gives the plain 108 degrees.
  layout({});
  ring->updatePos(0.3f);
  ring->render(0);
  EXPECT_TRUE(arcCovers(100));  // 108 degrees without steps
  EXPECT_FALSE(arcCovers(115));
  // The arc shows the sel sprite through the drawing as a mask.
  EXPECT_EQ(skin.callsOf("drawRectInRectWithMask").size(), 2u);
}

TEST_F(QVNodeRoundedProgressTest, TheArcIsDrawnAgainAfterItsTextureWasReleased) {
  layout({});
  ring->updatePos(0.5f);
  ring->render(0);
  // The position doesn't change between the two frames, so a ring that redraws its arc just on a
  // new position would leave the new drawing empty.
  ring->destroyTexture();
  ring->render(0);
  EXPECT_EQ(skin.callsOf("drawRectInRectWithMask").size(), 2u);
  EXPECT_TRUE(arcCovers(170));
}

// 300 + 0.25 * 360 = 390, which wraps to 30.
TEST_F(QVNodeRoundedProgressTest, TheOffsetAngleWrapsOnce) {
  layout({{"offsetangle", "300"}});
  ring->updatePos(0.25f);
  EXPECT_FLOAT_EQ(ring->arcDegrees(), 30);
}

// The angle is taken around the centre (50, 50): a quarter turn is 250, a half 500 and three
// quarters 750. The first 250 appears twice because the release reports its place too.
TEST_F(QVNodeRoundedProgressTest, AClickReportsThousandthsOfATurnFromTheTop) {
  layout({});
  ring->setHandler(QVRoundedProgressSlots::kDown, QVNodeHandler(&recordAction));
  ring->setHandler(QVRoundedProgressSlots::kUp, QVNodeHandler(&recordAction));
  EXPECT_TRUE(press(*ring, kNodeButtonDown, 90, 50));  // right
  EXPECT_TRUE(press(*ring, kNodeButtonUp, 90, 50));
  EXPECT_TRUE(press(*ring, kNodeButtonDown, 50, 90));  // bottom
  EXPECT_TRUE(press(*ring, kNodeButtonDown, 10, 50));  // left
  EXPECT_EQ(actionValues, (std::vector<int>{250, 250, 500, 750}));
  EXPECT_FALSE(press(*ring, kNodeKey, 10, 50));
}

// Index 0 is the sprite set up by the cue1 attributes. The mark's height of 6 adds to the
// diameter, so its centre sits 53 pixels out, and its top left corner comes to (108, 67). An x of
// -1 marks a cue without a sprite.
TEST_F(QVNodeRoundedProgressTest, CueMarksSitOnTheRingTurnedToTheirPlace) {
  layout({{"cue1x", "500"}, {"cue1y", "0"}, {"cue1w", "10"}, {"cue1h", "6"}, {"cue2x", "-1"}});
  ring->setCuePos(0, 0.25f);  // a quarter: at the right
  ring->setCuePos(1, 0.5f);   // no sprite: not drawn
  ring->render(0);
  auto const draws = skin.callsOf("drawRect");
  ASSERT_EQ(draws.size(), 1u);
  // Centre (60, 70) plus the radius (100 + 6) / 2, less half the sprite.
  EXPECT_NEAR(draws[0][4], 60 + 53 - 5, 1e-4);
  EXPECT_NEAR(draws[0][5], 70 - 3, 1e-4);
  EXPECT_NEAR(draws[0][9], 90, 1e-4);
}

// One beat is 50 pixels, so -0.5 covers the 25 pixels left of the centre: source x 25 and
// destination x 10 + 25 = 35. The source shifts along with the destination, so the lit picture
// stays in place while more of it is uncovered. A difference of zero draws nothing at all.
TEST(QVNodeBeatDiffTest, TheBarGrowsFromTheCentreByHalfTheWidthPerBeat) {
  RecordingSkin skin;
  QVNodeManager manager;
  auto* bar = new QVNodeBeatDiff(&manager, 1, 0, 0, -1);
  CQVParameterList list = attributes(
      {{"width", "100"}, {"height", "10"}, {"posx", "10"}, {"posy", "20"}, {"onx", "0"}, {"ony", "50"}});
  bar->refreshCoordinates(&list);
  struct Case {
    float diff;
    std::vector<double> rect;  // source x, y, w, h, destination x, y
  };
  for (Case const& c : {Case{-0.5f, {25, 50, 25, 10, 35, 20}}, Case{0.5f, {50, 50, 25, 10, 60, 20}},
                        Case{1.0f, {50, 50, 50, 10, 60, 20}}}) {
    // Each case expects exactly one draw, so those of the previous case have to go first.
    skin.clear();
    bar->updatePos(c.diff);
    bar->render(0);
    auto const draws = skin.callsOf("drawRect");
    ASSERT_EQ(draws.size(), 1u) << c.diff;
    EXPECT_EQ(std::vector<double>(draws[0].begin(), draws[0].begin() + 6), c.rect) << c.diff;
  }
  skin.clear();
  bar->updatePos(0);
  bar->render(0);
  EXPECT_TRUE(skin.callsOf("drawRect").empty());
}

// The same row is laid out again and again, so each count must replace the one before. The lower
// limit matters because the row's width is shared out among the cells, and zero cells would leave
// nothing to divide by.
TEST(QVNodeSequencerPosTest, CellCountIsKeptBetweenOneAndThirtyTwo) {
  QVNodeManager manager;
  auto* row = new QVNodeSequencerPos(&manager, 1, 0, 0, -1);
  struct Case {
    char const* given;
    int cells;
  };
  for (Case c : {Case{"64", 32}, {"0", 1}, {"-3", 1}, {"16", 16}}) {
    CQVParameterList list = attributes({{"width", "160"}, {"height", "10"}, {"totalcells", c.given}});
    row->refreshCoordinates(&list);
    EXPECT_EQ(row->getTotalCells(), c.cells) << c.given;
  }
  CQVParameterList list = attributes({{"width", "160"}, {"height", "10"}, {"totalcells", "0"}});
  row->refreshCoordinates(&list);
  EXPECT_TRUE(press(*row, kNodeButtonDown, 150, 5));  // one cell covers the row
  EXPECT_TRUE(row->isCellSelected(0));
}

// Without a totalcells attribute the 160 pixel row has cells 10 wide. A click at 35 falls in cell
// 3, which is drawn at 5 + 3 * 10 = 35.
TEST(QVNodeSequencerPosTest, AClickTogglesItsCellAndDrawsIt) {
  actionValues.clear();
  RecordingSkin skin;
  QVNodeManager manager;
  auto* row = new QVNodeSequencerPos(&manager, 1, 0, 0, -1);
  CQVParameterList list = attributes({{"width", "160"},
                                      {"height", "10"},
                                      {"posx", "5"},
                                      {"posy", "6"},
                                      {"cellselectedx", "300"},
                                      {"cellselectedy", "40"}});
  row->refreshCoordinates(&list);
  row->setHandler(QVSequencerPosSlots::kDown, QVNodeHandler(&recordAction));
  row->setHandler(QVSequencerPosSlots::kUp, QVNodeHandler(&recordAction));
  press(*row, kNodeButtonDown, 35, 5);
  press(*row, kNodeButtonUp, 35, 5);
  EXPECT_TRUE(row->isCellSelected(3));
  row->render(0);
  auto const draws = skin.callsOf("drawRect");
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(std::vector<double>(draws[0].begin(), draws[0].begin() + 6),
            (std::vector<double>{300, 40, 10, 10, 35, 6}));
  press(*row, kNodeButtonDown, 35, 5);
  EXPECT_FALSE(row->isCellSelected(3));
  // Both slots write to the same list, so it also shows the order: a press gives the cell, whether
  // it turns on or off, and a release gives -1.
  EXPECT_EQ(actionValues, (std::vector<int>{3, -1, 3}));
}

// The cursor colour is white and the trail colour blue, so the red channel alone tells the two
// apart in the drawing.
class QVNodePlayLiveTest : public ::testing::Test {
 protected:
  QVNodePlayLiveTest() : ring(new QVNodePlayLive(&manager, 1, 0, 0, -1)) {
    CQVParameterList list = attributes({{"width", "50"},
                                        {"height", "50"},
                                        {"downx", "200"},
                                        {"downy", "0"},
                                        {"radius", "20"},
                                        {"cursorsize", "8"},
                                        {"cursorcolor", "#FFFFFFFF"},
                                        {"trailcursorcolor", "#0000FFFF"}});
    ring->refreshCoordinates(&list);
  }
  // Reads the rotation angle of the last drawRect on the ring's own texture. The cast holds while
  // the recording skin supplies the textures, and at least one frame must have been rendered, or
  // there is no last draw.
  double drawnAngle() {
    auto const draws = RecordingSkin::callsOf(*static_cast<RecordingTexture*>(ring->texture), "drawRect");
    return draws.back()[9];
  }
  RecordingSkin skin;
  QVNodeManager manager;
  QVNodePlayLive* ring;
};

TEST_F(QVNodePlayLiveTest, PlayingTurnsHalfATurnASecondInTickSteps) {
  ring->updateState(true);
  ring->render(0);
  EXPECT_EQ(drawnAngle(), 0);
  // The figures fit 64 ticks of 5.625 degrees: 18 / 5.625 = 3.2, so the next whole tick is 4, at
  // 22.5 degrees.
  ring->render(0.1);  // 18 degrees: drawn at the next whole tick
  EXPECT_DOUBLE_EQ(drawnAngle(), 22.5);
  for (int i = 0; i < 19; ++i) ring->render(0.1);  // 2 s: one whole turn
  // The remainder accepts a finished turn whether the angle is kept as 360 or starts again from 0.
  EXPECT_NEAR(std::fmod(drawnAngle(), 360.0), 0, 1e-6);
  ring->updateState(false);
  ring->render(0.5);
  // Stopping puts the ring back to its starting angle, and time that passes while stopped doesn't
  // turn it.
  EXPECT_EQ(drawnAngle(), 0);
}

// Ticks count from the right, and the bottom is tick 48, three quarters of the way round. The
// right therefore lies in the trail half and is blue, while the bottom is white. Once stopped, the
// right turns white as well, so the drawing has to be made anew when the state changes.
TEST_F(QVNodePlayLiveTest, TheFirstHalfOfTheTicksShowsTheTrailWhilePlaying) {
  ring->updateState(true);
  ring->render(0);
  std::vector<int> const right = drawingPixel(*ring, 41, 25);   // tick 0
  std::vector<int> const bottom = drawingPixel(*ring, 25, 41);  // tick 48
  EXPECT_LT(right[0], 40);
  EXPECT_GT(right[2], 200);
  EXPECT_GT(bottom[0], 200);
  EXPECT_GT(bottom[2], 200);
  ring->updateState(false);
  ring->render(0);
  EXPECT_GT(drawingPixel(*ring, 41, 25)[0], 200);
}

// The frame drawn while the button is held shows full alpha and takes nothing off the fade. After
// the release, 0.25 s of 0.5 s leaves alpha 0.5, and at 0.55 s the sprite is no longer drawn.
TEST_F(QVNodePlayLiveTest, APressFlashesTheDownSpriteForHalfASecond) {
  press(*ring, kNodeButtonDown, 5, 5);
  ring->render(0.1);
  press(*ring, kNodeButtonUp, 5, 5);
  ring->render(0.25);
  ring->render(0.3);
  std::vector<double> alphas;
  for (auto const& draw : skin.callsOf("drawRect")) {
    // The source x of 200 is the downx of the layout, which picks the down sprite out of the other
    // draws.
    if (draw[0] == 200) alphas.push_back(draw[10]);
  }
  EXPECT_EQ(alphas, (std::vector<double>{1.0, 0.5}));
}

}  // namespace
