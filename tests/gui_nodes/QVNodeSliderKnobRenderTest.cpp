#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "gui_nodes/QVNodeManager.h"
#include "gui_nodes/QVNodeSliderKnob.h"
#include "tests/gui_nodes/ControlTestSupport.h"
#include "tests/gui_nodes/SkinReadback.h"

namespace {

class QVNodeSliderKnobRenderTest : public SkinReadbackTest<QVNodeSliderKnob> {
 protected:
  static RgbaImage drawn(QVNodeSliderKnob& node) {
    return window->draw([&] { node.render(0.016); }, {&node});
  }
};

// A 100 x 20 slider at (10, 10) with a 10-pixel thumb (no thumb sprite, so the lit part shows
// whole): the lit part runs from the left edge to the thumb's centre.
TEST_F(QVNodeSliderKnobRenderTest, HorizontalSliderLightsUpToTheThumbCentre) {
  struct Case {
    int value;
    int litEnd;  // window x just past the lit part
  };
  Case const cases[] = {{0, 15}, {50, 60}, {100, 105}};
  for (Case const c : cases) {
    SCOPED_TRACE(c.value);
    QVNodeSliderKnob& slider = make({{"posx", "10"}, {"posy", "10"}, {"width", "100"}, {"height", "20"},
                                     {"upx", "0"}, {"upy", "0"}, {"selx", "0"}, {"sely", "20"},
                                     {"cursorwidth", "10"}, {"cursorheight", "20"}});
    slider.SetPos(c.value, false);
    RgbaImage const image = drawn(slider);
    expectPixelNear(image, 11, 20, kSkinGreen);
    expectPixelNear(image, c.litEnd - 1, 20, kSkinGreen);
    if (c.litEnd < 110) expectPixelNear(image, c.litEnd, 20, kSkinGrey);
    expectPixelNear(image, 111, 20, kSkinBlack);
  }
}

// A 60 x 60 knob at (130, 10), centre (160, 40). Points on a circle of radius 24 at screen
// angles (clockwise from the right) show whether the ring is lit there.
TEST_F(QVNodeSliderKnobRenderTest, KnobRingFollowsTheValue) {
  struct Case {
    char const* what;
    int min, max, value;
    char const* innerRadius;
    std::vector<int> litAt, darkAt;
    bool centreLit;  // near the centre, on the left
  };
  Case const cases[] = {
      {"minimum: nothing lit", 0, 100, 0, "-1", {}, {180, 270, 0, 90}, false},
      {"maximum: 135 to 405", 0, 100, 100, "-1", {150, 180, 270, 0, 30}, {90}, true},
      {"middle: 135 to 270", 0, 100, 50, "-1", {150, 225}, {315, 0, 90}, true},
      {"inner radius leaves the centre dark", 0, 100, 100, "20", {180, 270, 0}, {90}, false},
      {"symmetric at its centre: no sweep", -100, 100, 0, "-1", {}, {225, 315, 0, 180}, false},
      {"symmetric at the maximum: top to the needle", -100, 100, 100, "-1", {315, 0, 30}, {225, 180}, false},
      {"symmetric at the minimum: needle to the top", -100, 100, -100, "-1", {150, 180, 225}, {315, 0}, true},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    QVNodeSliderKnob& knob = make({{"posx", "130"}, {"posy", "10"}, {"width", "60"}, {"height", "60"},
                                   {"isknob", "yes"}, {"upx", "100"}, {"upy", "0"}, {"selx", "100"},
                                   {"sely", "60"}, {"innerradius", c.innerRadius}});
    knob.setMinMaxPos(c.min, c.max, c.value, false);
    RgbaImage const image = drawn(knob);
    auto const at = [&](int degrees) {
      double const r = degrees * M_PI / 180.0;
      return std::pair<int, int>{static_cast<int>(std::lrint(160 + 24 * std::cos(r))),
                                 static_cast<int>(std::lrint(40 + 24 * std::sin(r)))};
    };
    for (int degrees : c.litAt) {
      SCOPED_TRACE(degrees);
      expectPixelNear(image, at(degrees).first, at(degrees).second, kSkinGreen);
    }
    for (int degrees : c.darkAt) {
      SCOPED_TRACE(degrees);
      expectPixelNear(image, at(degrees).first, at(degrees).second, kSkinGrey);
    }
    // 10 pixels left of the centre: inside the hole of radius 20, lit otherwise when 180 is.
    expectPixelNear(image, 150, 40, c.centreLit ? kSkinGreen : kSkinGrey);
  }
}

// A 200 x 30 track slider at (10, 150) with white markers at 0.2 and 0.8: the first label's
// box starts at its line and runs right, the second ends left of its line.
TEST_F(QVNodeSliderKnobRenderTest, MarkerLabelsStayInsideTheTrack) {
  QVNodeSliderKnob& slider = make({{"posx", "10"}, {"posy", "150"}, {"width", "200"}, {"height", "30"}});
  std::vector<TTrackMarker> markers(3);
  for (TTrackMarker& marker : markers) {
    for (float& channel : marker.colour) channel = 1.0f;
  }
  markers[0] = {"1", {1, 1, 1, 1}, 0.2f, 1, TTrackMarker::kHotCue};
  markers[1] = {"2", {1, 1, 1, 1}, 0.8f, 1, TTrackMarker::kHotCue};
  markers[2] = {">", {1, 1, 1, 1}, 0.5f, 1, TTrackMarker::kActiveLoopEnd};  // loop ends are not drawn
  slider.updateMarkersDisplayData(markers.data(), static_cast<int>(markers.size()));
  RgbaImage const image = drawn(slider);
  auto const whiteIn = [&](int from, int to, int y) {
    int count = 0;
    for (int x = from; x <= to; ++x) count += image.at(x, y).r > 128 ? 1 : 0;
    return count;
  };
  int const first = 10 + 40;    // lrintf(198 x 0.2)
  int const second = 10 + 158;  // lrintf(198 x 0.8)
  int const middle = 10 + 99;
  int const boxTop = 150 + 3;
  EXPECT_GT(whiteIn(first + 2, first + 6, boxTop), 0) << "box right of the first line";
  EXPECT_EQ(whiteIn(first - 8, first - 1, boxTop), 0);
  EXPECT_GT(whiteIn(second - 6, second - 2, boxTop), 0) << "box left of the second line";
  EXPECT_EQ(whiteIn(second + 1, second + 8, boxTop), 0);
  EXPECT_GT(whiteIn(first, first, 150 + 20), 0) << "the line itself";
  EXPECT_EQ(whiteIn(middle - 1, middle + 1, 150 + 20), 0) << "no loop end line";
  if (HasFailure()) keepFailedReadBack(image);
}

}  // namespace
