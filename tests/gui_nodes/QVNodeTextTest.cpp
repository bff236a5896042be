/*
 * Checks a text label frame by frame: which part of its canvas it shows, where it puts that part
 * and how an overlong caption scrolls. place() lays the label out, setCaption() gives it text, and
 * frame() renders one time step and reads the result back from the recorded draw calls. The scroll
 * tests turn the offsets of many frames into moving and standing times with stretches(). One label
 * serves a whole test, so the tests that loop over captions or alignments clear the text between
 * cases.
 */
#include "gui_nodes/QVNodeText.h"

#include <gtest/gtest.h>

#include <cmath>

#include "gui/QVDrawContext.h"
#include "gui_nodes/QVNodeManager.h"
#include "gui_nodes/QVSpriteDraw.h"
#include "tests/gui_nodes/ControlHarness.h"

namespace {

constexpr double kFrameSeconds = 0.01;
QVString const kLongCaption = "A caption far too long for its label, so that it has to scroll along";

// The part of the text canvas a frame showed and where.
struct ShownText {
  // offset, width and height describe the part cut out of the canvas; x and y are where it lands.
  double offset, width, height, x, y;
};

class QVNodeTextTest : public testing::Test {
 protected:
  QVNodeTextTest() { place({}); }

  // A 100 x 20 label at (10, 20) plus the given attributes.
  void place(std::initializer_list<std::pair<char const*, char const*>> extra) {
    CQVParameterList attributes;
    for (auto const& [name, value] : extra) attributes.Add(name, value);  // the first pair of a name counts
    // The standard pairs come after the extras, so an extra width or posx wins; with the two loops
    // swapped it would be ignored.
    for (auto [name, value] : {std::pair{"posx", "10"}, {"posy", "20"}, {"width", "100"}, {"height", "20"}})
      attributes.Add(name, value);
    label.refreshCoordinates(&attributes);
  }

  ShownText frame(double dt = kFrameSeconds) {
    label.render(dt);
    std::vector<DrawCall> const draws = drawCalls(label.texture, "drawRectInRect");
    // The calls are counted and then dropped, so each frame sees only its own draws while uploads
    // keeps the total. A render outside frame() would upset both.
    uploads += drawCalls(label.texture, "initWithOrRefreshData").size();
    forgetDrawCalls(label.texture);
    EXPECT_EQ(draws.size(), 1u);
    // EXPECT does not end the function, so this keeps draws.back() away from an empty list.
    if (draws.empty()) return {};
    std::vector<double> const& v = draws.back().v;
    EXPECT_EQ(v[2], v[6]) << "drawn at its own size";
    EXPECT_EQ(v[8], kBlendPremultipliedAlpha);
    return {v[0], v[2], v[3], v[4], v[5]};
  }

  static float measured(QVString const& caption) {
    float w = 0, h = 0;
    // This has to name the font a label uses when no font attribute is given, because the expected
    // widths and travel times rest on it.
    QVDrawContext::measureTextStatic(caption, "Arial", 12, styleNone, w, h, 1.0f);
    return std::ceil(w);
  }

  size_t uploads = 0;  // canvas uploads so far: one per redraw
  RecordedSkin skin;
  QVNodeManager manager;
  QVNodeText label{&manager, nullptr, 1.0f, 0, -1, -1};
};

// The stretches of a scroll: how long the offset moved, then how long it stood, in turn.
std::vector<double> stretches(std::vector<double> const& offsets) {
  std::vector<double> out;
  // Starting as if in motion makes even entries travels and odd ones pauses; offsets that begin
  // standing would put a 0 first. For example 0, 0.5, 1, 1, 1 gives 0.02 and 0.02.
  bool moving = true;
  double length = 0;
  for (size_t i = 1; i < offsets.size(); ++i) {
    bool const movesNow = offsets[i] != offsets[i - 1];
    if (movesNow != moving) {
      out.push_back(length);
      length = 0;
      moving = movesNow;
    }
    length += kFrameSeconds;
  }
  // The loop stores a stretch only when the next one begins, so the last one is added here.
  out.push_back(length);
  return out;
}

TEST_F(QVNodeTextTest, LongCaptionScrollsTwoPassesWithPausesAndAClickRunsOneMore) {
  label.setCaption(kLongCaption);
  // The part that does not fit the 100-pixel control is the distance travelled, once out and once
  // back in each pass.
  double const overflow = measured(kLongCaption) - 100;
  ASSERT_GT(overflow, 100);
  double const travelSeconds = overflow / 50;

  // A step of 0 seconds gives the offset before any movement, so index i stands for i hundredths
  // of a second.
  std::vector<double> offsets{frame(0).offset};
  // These 30 seconds have to hold four travels and three pauses; a much longer caption would need
  // more frames.
  for (int i = 0; i < 3000; ++i) offsets.push_back(frame().offset);
  EXPECT_NEAR(offsets[50], 25, 0.6) << "50 pixels a second";
  EXPECT_EQ(*std::max_element(offsets.begin(), offsets.end()), overflow);
  EXPECT_EQ(offsets.back(), 0);
  EXPECT_EQ(label.scroll().passes(), 2);

  // Out, pause, back, pause, out, pause, back, then still for good.
  std::vector<double> const runs = stretches(offsets);
  ASSERT_EQ(runs.size(), 8u);
  // The tolerance is two and a half frames. The eighth stretch is the final rest, whose length
  // depends only on how long the test runs, so it is left out.
  for (size_t i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(runs[i], i % 2 == 0 ? travelSeconds : 1.1, 0.025);
  }

  ShownText const still = frame();
  EXPECT_EQ(still.x, 10) << "an overlong caption starts at the left edge";
  EXPECT_EQ(still.width, 100) << "clipped to the control";

  // Once the label is at rest, a press starts a single pass. The first offset is read one frame
  // later, which can cost the first stretch 0.01 s, within its tolerance.
  sendEvent(label, kNodeButtonDown, 5, 5, 1);
  std::vector<double> again{frame().offset};
  for (int i = 0; i < 2000; ++i) again.push_back(frame().offset);
  std::vector<double> const extra = stretches(again);
  ASSERT_EQ(extra.size(), 4u) << "one more pass: out, pause, back";
  EXPECT_NEAR(extra[0], travelSeconds, 0.025);
  EXPECT_EQ(again.back(), 0);
}

TEST_F(QVNodeTextTest, ClickWhileStillScrollingAddsNoPass) {
  label.setCaption(kLongCaption);
  std::vector<double> offsets{frame(0).offset};
  for (int i = 0; i < 100; ++i) offsets.push_back(frame().offset);
  // After one second the text is about 50 pixels into its first way out, so the press must neither
  // restart nor lengthen the scroll.
  sendEvent(label, kNodeButtonDown, 5, 5, 0);
  for (int i = 0; i < 4000; ++i) offsets.push_back(frame().offset);
  EXPECT_EQ(stretches(offsets).size(), 8u) << "two passes, as without the click";
  EXPECT_EQ(label.scroll().passes(), 2);
}

TEST_F(QVNodeTextTest, CaptionWithinTheControlStandsStill) {
  struct Case {
    char const* name;
    QVString caption;
    int allowScrolling;
  } const cases[] = {
      {"short", "Hi", 1},
      {"exactly as wide", kLongCaption, 1},  // the control is made as wide as the text
      {"overlong, scrolling off", kLongCaption, 0},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    std::string const exact = std::to_string(static_cast<int>(measured(kLongCaption)));
    // The case name picks the width here. With the exact text width the overflow is 0, the border
    // at which nothing may move yet.
    place({{"width", std::string(c.name) == "exactly as wide" ? exact.c_str() : "100"}, {"fontalign", "center"}});
    label.setAllowScrolling(c.allowScrolling);
    label.setCaption(c.caption);
    ShownText const first = frame(0);
    for (int i = 0; i < 500; ++i) EXPECT_EQ(frame().offset, 0);
    EXPECT_FALSE(label.scroll().scrolling());
    if (c.allowScrolling == 0) {
      EXPECT_EQ(first.x, 10) << "the beginning shows, not the middle";
      EXPECT_EQ(first.width, 100);
    }
    // Two cases share one caption, and setting an equal caption draws nothing new; clearing it
    // makes the next one count as a change.
    label.setCaption("");
  }
}

TEST_F(QVNodeTextTest, AlignmentPlacesAShortCaptionOnWholePixels) {
  // Right alignment ends the text at 10 + 100 = 110. Centring can give half pixels: a text 13 wide
  // would start at 10 + 87 / 2 = 53.5 and be drawn at 54.
  float const w = measured("Hi");
  struct Case {
    char const* align;
    char const* posx;
    double x;  // expected left edge
  } const cases[] = {
      {"none", "10", 10},
      {"right", "10", 110 - w},
      {"topright", "10", 110 - w},
      {"center", "10", std::round(10 + (100 - w) / 2)},
      {"center", "10.3", std::round(10.3 + (100 - w) / 2)},
      {"left", "10.4", 10},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(testing::Message() << c.align << " at " << c.posx);
    place({{"fontalign", c.align}, {"posx", c.posx}});
    label.setCaption("Hi");
    ShownText const shown = frame();
    EXPECT_EQ(shown.x, c.x);
    EXPECT_EQ(shown.width, w);
    EXPECT_EQ(shown.x, std::round(shown.x));
    EXPECT_EQ(shown.y, std::round(shown.y));
    label.setCaption("");
    frame();
  }
}

TEST_F(QVNodeTextTest, SameCaptionTwiceDrawsOnceAndEmptyGivesAFourPixelCanvas) {
  label.setCaption("Tempo");
  frame();
  label.setCaption("Tempo");
  frame();
  EXPECT_EQ(uploads, 1u);
  label.setCaption("TEMPO");
  frame();
  EXPECT_EQ(uploads, 2u) << "captions compare case-sensitively";

  label.setCaption("");
  // Even without text the label draws once, so the check for a single draw in frame() holds here
  // too.
  ShownText const empty = frame();
  EXPECT_EQ(label.drawContextWidth, 4);
  EXPECT_EQ(label.drawContextHeight, 4);
  EXPECT_EQ(empty.width, 4);
  EXPECT_EQ(empty.height, 4);
}

TEST_F(QVNodeTextTest, MultilineFillsTheControlWhateverTheAlignment) {
  // The multiline canvas is as large as the control, which leaves no spare room to align in and
  // nothing to scroll.
  place({{"multiline", "yes"}, {"fontalign", "bottomright"}});
  label.setCaption(kLongCaption);
  ShownText const shown = frame();
  EXPECT_EQ(shown.x, 10);
  EXPECT_EQ(shown.y, 20);
  EXPECT_EQ(shown.width, 100);
  EXPECT_EQ(shown.height, 20);
  for (int i = 0; i < 300; ++i) EXPECT_EQ(frame().offset, 0);
}

TEST_F(QVNodeTextTest, ButtonsReachTheirSlots) {
  SlotRecorder slots;
  slots.bindActions<QVTextSlots::kLeftDown, QVTextSlots::kLeftUp, QVTextSlots::kRightDown, QVTextSlots::kRightUp>(
      label);
  // Buttons 0 and 1 call slots 1 to 4 in the order press, release. Button 2 is handled as well,
  // but calls no slot.
  for (int button : {0, 1, 2}) {
    EXPECT_TRUE(sendEvent(label, kNodeButtonDown, 1, 1, button));
    EXPECT_TRUE(sendEvent(label, kNodeButtonUp, 1, 1, button));
  }
  EXPECT_FALSE(sendEvent(label, kNodeWheelVertical, 1, 1));
  std::vector<int> slotsCalled;
  for (SlotCall const& call : SlotRecorder::calls()) slotsCalled.push_back(call.slot);
  EXPECT_EQ(slotsCalled, (std::vector<int>{1, 2, 3, 4}));
}

}  // namespace
