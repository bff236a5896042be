// What the slider and the knob draw, by draw call, with the recording texture engine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui_nodes/QVNodeManager.h"
#include "gui_nodes/QVNodeSliderKnob.h"
#include "tests/gui_nodes/ControlTestSupport.h"

namespace {

// Builds sliders and knobs from skin attributes and checks the calls they make on recording
// textures, so no pixels are needed. A test creates its recording skin before it draws, then sets
// a value, renders and compares the recorded calls as text.
class QVNodeSliderKnobDrawTest : public ::testing::Test {
 protected:
  // Runs the attributes through refreshCoordinates(), so a control is set up from them as text and
  // not by setting its fields.
  QVNodeSliderKnob& make(ControlAttributes attributes) {
    auto* node = new QVNodeSliderKnob(&manager, nullptr, 1.0f, 0, 1, 0);
    CQVParameterList list = controlAttributes(attributes);
    node->refreshCoordinates(&list);
    return *node;
  }
  // The sel-sprite part drawn: "srcX srcY w h" of the one lit-part call, or "" for none.
  static std::string litPart(RecordingSkinTexture const& skin) {
    // The background is told apart only by its source at 0 0, so the sel sprite in these tests
    // must sit elsewhere.
    std::vector<std::string> const calls = skin.calls("drawRectInRect");
    for (std::string const& call : calls) {
      if (call.rfind("drawRectInRect 0 0 ", 0) == 0) continue;  // the background sprite
      std::string const numbers = call.substr(std::string("drawRectInRect ").size());
      size_t end = 0;
      // Stops at the space after the fourth number, which leaves the source position and size and
      // drops the target.
      for (int field = 0; field < 4; ++field) end = numbers.find(' ', end + 1);
      return numbers.substr(0, end);
    }
    return "";
  }

  QVNodeManager manager;
};

// A 100 x 20 (or 20 x 100) slider with a 10-pixel thumb whose sel sprite sits at (200, 200).
TEST_F(QVNodeSliderKnobDrawTest, LitPartByMode) {
  // The thumb's centre travels from 5 to 95, so at value 30 it is at 5 + 0.9 * 30 = 32. Reversed,
  // it is at 68, and the lit part takes the remaining 32 pixels from source x 268. For symmetric
  // ranges the lit part lies between the middle at 50 and the centre: 60 in -100 to 100 puts it at
  // 77, hence 27 pixels from 250.
  struct Case {
    char const* what;
    bool vertical;
    char const* reversed;
    char const* forceSymmetric;
    int min, max, value;
    char const* lit;
  };
  Case const cases[] = {
      {"horizontal at the minimum: half the thumb", false, "no", "no", 0, 100, 0, "200 200 5 20"},
      {"horizontal at 50", false, "no", "no", 0, 100, 50, "200 200 50 20"},
      {"horizontal reversed at 30 lights from the thumb to the right", false, "yes", "no", 0, 100, 30,
       "268 200 32 20"},
      {"vertical at 30 lights from the thumb to the bottom", true, "no", "no", 0, 100, 30, "200 268 20 32"},
      {"vertical reversed at 30 lights from the top", true, "yes", "no", 0, 100, 30, "200 200 20 32"},
      {"symmetric right of the middle", false, "no", "no", -100, 100, 60, "250 200 27 20"},
      {"symmetric left of the middle", false, "no", "no", -100, 100, -60, "223 200 27 20"},
      {"symmetric at the middle: nothing", false, "no", "no", -100, 100, 0, ""},
      {"forced symmetric on 0..100", false, "no", "yes", 0, 100, 100, "250 200 45 20"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    // A new recorder for each case keeps the calls of earlier sliders out of the comparison.
    RecordingSkinTexture skin;
    QVNodeSliderKnob& slider = make({{"posx", "0"}, {"posy", "0"}, {"width", c.vertical ? "20" : "100"},
                                     {"height", c.vertical ? "100" : "20"}, {"cursorwidth", c.vertical ? "20" : "10"},
                                     {"cursorheight", c.vertical ? "10" : "20"}, {"upx", "0"}, {"upy", "0"},
                                     {"selx", "200"}, {"sely", "200"}, {"reversed", c.reversed},
                                     {"selforcesymmetric", c.forceSymmetric}});
    slider.setMinMaxPos(c.min, c.max, c.value, false);
    slider.render(0.016);
    EXPECT_EQ(litPart(skin), c.lit);
  }
}

TEST_F(QVNodeSliderKnobDrawTest, KnobRingOnlyWithASelSpriteAndRedrawnOnlyOnChange) {
  RecordingSkinTexture skin;
  // Keep every texture the knobs make, to count the ring mask's uploads.
  static std::vector<RecordingTexture*> made;
  made.clear();
  QVTexture::registerEngine(RecordingTexture::kEngine, [](int dynamic, float scale) -> QVTexture* {
    made.push_back(new RecordingTexture(dynamic, scale));
    return made.back();
  });
  auto const ringUploads = [] {
    // Counts over both knobs' textures, so the single upload expected later also shows that the
    // plain knob made none.
    int n = 0;
    for (RecordingTexture const* texture : made) {
      for (std::string const& call : texture->calls) n += call.rfind("initWithOrRefreshData", 0) == 0 ? 1 : 0;
    }
    return n;
  };
  QVNodeSliderKnob& plain = make({{"posx", "10"}, {"posy", "10"}, {"width", "40"}, {"height", "40"}, {"isknob", "yes"}});
  plain.SetPos(70, false);
  plain.render(0.016);
  EXPECT_TRUE(skin.calls("drawRectInRectWithMask").empty()) << "no sel sprite, no ring";

  QVNodeSliderKnob& knob = make({{"posx", "10"}, {"posy", "10"}, {"width", "40"}, {"height", "40"},
                                 {"isknob", "yes"}, {"selx", "100"}, {"sely", "0"}});
  knob.SetPos(70, false);
  knob.render(0.016);
  knob.render(0.016);
  // The ring is drawn to the screen at both frames, but its mask is uploaded only at the first.
  EXPECT_EQ(skin.calls("drawRectInRectWithMask").size(), 2u);
  EXPECT_EQ(ringUploads(), 1) << "an unchanged ring is not drawn again";
  knob.SetPos(71, false);
  knob.render(0.016);
  EXPECT_EQ(ringUploads(), 2);
  knob.executeAction(kNodeCursorEnters, 0, 0, 0, 0, -1, 0, 0, 0, 0, L' ', -1);
  knob.render(0.016);
  EXPECT_EQ(ringUploads(), 3) << "a mouse event forces a redraw";
  knob.destroyTexture();
  plain.destroyTexture();
  // Puts the usual recording engine back, so that later tests do not add to this list.
  RecordingTexture::install();
}

TEST_F(QVNodeSliderKnobDrawTest, OverviewIsDrawnOnceAndAgainOnNewPeaks) {
  RecordingSkinTexture skin;
  QVNodeSliderKnob& slider = make({{"posx", "0"}, {"posy", "0"}, {"width", "100"}, {"height", "20"}});
  std::vector<float> const peaks(500, 0.5f);
  slider.updateData(peaks.data(), static_cast<int>(peaks.size()));
  slider.render(0.016);
  slider.render(0.016);
  ASSERT_NE(slider.texture, nullptr);
  // Bound to the texture of the first frames, so the later count relies on new peaks being
  // uploaded into that same object.
  auto const& calls = static_cast<RecordingTexture*>(slider.texture)->calls;
  auto const uploads = [&] {
    int n = 0;
    for (std::string const& call : calls) n += call.rfind("initWithOrRefreshData", 0) == 0 ? 1 : 0;
    return n;
  };
  EXPECT_EQ(uploads(), 1);
  EXPECT_EQ(calls.back(), "drawRectInRect 0 0 100 20 0 0 100 20 0 0");
  // The peaks have the same height and only their number differs, yet the overview has to be
  // uploaded again.
  slider.updateData(peaks.data(), 100);
  slider.render(0.016);
  EXPECT_EQ(uploads(), 2);
  slider.destroyTexture();
}

// A cap image (a cursor sprite at least half the knob wide) turns about its centre by
// (360 - rotation) + the needle angle.
TEST_F(QVNodeSliderKnobDrawTest, CapTurnsWithTheNeedle) {
  // The needle sweeps from 135 to 405 degrees at a rotation of 270, so value 0 gives 90 + 135 =
  // 225 and value 100 gives 90 + 405 = 495. The angle is not reduced below 360. At a rotation of
  // 300 the middle value points to 270, and 60 is added.
  struct Case {
    char const* rotation;
    int value;
    double turn;
  };
  Case const cases[] = {{"270", 0, 225}, {"270", 100, 495}, {"300", 50, 330}};
  for (Case const& c : cases) {
    RecordingSkinTexture skin;
    QVNodeSliderKnob& knob = make({{"posx", "10"}, {"posy", "10"}, {"width", "40"}, {"height", "40"},
                                   {"isknob", "yes"}, {"rotation", c.rotation}, {"cursorwidth", "30"},
                                   {"cursorheight", "30"}, {"cursorupx", "60"}, {"cursorupy", "0"}});
    knob.SetPos(c.value, false);
    knob.render(0.016);
    std::vector<std::string> const calls = skin.calls("drawRectInRectWithMask");
    ASSERT_EQ(calls.size(), 1u);
    // The 30-pixel cap is centred in the 40-pixel knob at 10, so it is drawn at 10 + (40 - 30) / 2
    // = 15.
    std::string const expected = "drawRectInRectWithMask 60 0 30 30 15 15 0 -1 -1 0 0 0 1 1 " + std::to_string(static_cast<int>(c.turn));
    EXPECT_EQ(calls[0], expected) << c.rotation << " at " << c.value;
  }
}

}  // namespace
