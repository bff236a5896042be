/*
 * Fills a drop-down list, selects items directly or through its menu, and checks the selection,
 * the caption and the slot calls that follow. The recording menu keeps the places where a menu was
 * opened and the command ids still free, so no real menu is needed. Other tests cover the limits
 * of the item list, the font offsets and what is drawn with the caption shown or hidden.
 */
#include "gui_nodes/QVNodeDropDown.h"

#include <gtest/gtest.h>

#include <string>

#include "gui_nodes/QVItemMenu.h"
#include "gui_nodes/QVNodeManager.h"
#include "tests/gui_nodes/ControlHarness.h"
#include "tests/gui_nodes/RecordingItemMenu.h"

namespace {

using namespace QVDropDownSlots;

QVString itemName(int i) { return QVString(("item " + std::to_string(i)).c_str()); }

class QVNodeDropDownTest : public testing::Test {
 protected:
  QVNodeDropDownTest() {
    applySkin(list, {{"posx", "30"}, {"posy", "40"}, {"width", "120"}, {"height", "18"}});
    slots.bindActions<kBeforeChange, kAfterChange>(list);
  }

  void fill(int count) {
    for (int i = 0; i < count; ++i) list.addItem(itemName(i));
  }

  // Declared before the list so that the recording menu is in place before the list is constructed
  // and stays until after it is destroyed.
  RecordingItemMenu::Bound menus;
  QVNodeManager manager;
  QVNodeDropDown list{&manager, nullptr, 1.0f, 0, 1, 8};
  SlotRecorder slots;
};

TEST_F(QVNodeDropDownTest, SelectingSetsTheCaptionAndNotifiesOnlyWhenAsked) {
  fill(3);
  list.setSelected(2, false);
  EXPECT_EQ(list.getSelected(), 2);
  EXPECT_EQ(list.getCaption(), itemName(2));
  EXPECT_TRUE(SlotRecorder::calls().empty());

  // Indexes outside 0 to 2 are ignored even when notice is asked for: the selection, the caption
  // and the slot record stay as they were.
  for (int outside : {3, -1, 99}) list.setSelected(outside, true);
  EXPECT_EQ(list.getSelected(), 2);
  EXPECT_EQ(list.getCaption(), itemName(2));
  EXPECT_TRUE(SlotRecorder::calls().empty());

  list.setSelected(0, true);
  // The before call carries the old index 2 and the after call the new index 0. The 8 is the last
  // constructor argument of the list.
  EXPECT_EQ(SlotRecorder::calls(), (std::vector<SlotCall>{{kBeforeChange, {2, 8, 1}}, {kAfterChange, {0, 8, 1}}}));
}

TEST_F(QVNodeDropDownTest, ChoosingFromTheMenuSelectsWithNotice) {
  fill(3);
  list.menu().internalCallback(1);
  EXPECT_EQ(list.getSelected(), 1);
  EXPECT_EQ(list.getCaption(), itemName(1));
  // The old index is -1 here because nothing had been selected yet.
  EXPECT_EQ(SlotRecorder::calls(), (std::vector<SlotCall>{{kBeforeChange, {-1, 8, 1}}, {kAfterChange, {1, 8, 1}}}));
  QVNodeDropDown::menuCallbackFunctionForDropDown(nullptr, 0);  // no node: nothing
}

TEST_F(QVNodeDropDownTest, ClearingKeepsSelectionAndCaptionUntilTheNextSelection) {
  fill(3);
  list.setSelected(1, false);
  list.clearItems();
  EXPECT_EQ(list.getTotalItems(), 0);
  EXPECT_EQ(list.getSelected(), 1);
  EXPECT_EQ(list.getCaption(), itemName(1));
  // Index 0 is out of range while the list is empty, so the old index 1 stays although its item is
  // gone.
  list.setSelected(0, false);
  EXPECT_EQ(list.getSelected(), 1) << "no items to select";
  list.addItem("fresh");
  list.setSelected(0, false);
  EXPECT_EQ(list.getCaption(), QVString("fresh"));
}

TEST_F(QVNodeDropDownTest, ItemsPastWhatTheMenuKeepsCountAndSelectEmpty) {
  fill(300);
  EXPECT_EQ(list.getTotalItems(), 300);
  EXPECT_EQ(list.menu().getItemCount(), QVItemMenu::kMaxItems);
  list.setSelected(255, false);
  EXPECT_EQ(list.getCaption(), itemName(255));
  // The range check uses the count of 300, so 280 is accepted, but the menu kept no text for it
  // and the caption becomes empty.
  list.setSelected(280, false);
  EXPECT_EQ(list.getSelected(), 280);
  EXPECT_EQ(list.getCaption(), QVString());
}

TEST_F(QVNodeDropDownTest, RefillsHandTheirCommandIdsBack) {
  // The refills add 8000 items in total. If clearing kept their command ids, far more than the
  // current 8 would be missing from the free ones at the end.
  for (int refill = 0; refill < 1000; ++refill) {
    list.clearItems();
    fill(8);
  }
  EXPECT_EQ(RecordingItemMenu::freeIds(), RecordingItemMenu::kCommandIds - 8);
  // The callback takes the item's index, not its command id, so 7 still means the last of the
  // eight items after all the refills.
  list.menu().internalCallback(7);
  EXPECT_EQ(list.getCaption(), itemName(7));
}

TEST_F(QVNodeDropDownTest, OnlyALeftReleaseOpensTheMenuAtTheControl) {
  fill(2);
  struct Case {
    int code, button;
    bool opens;
  } const cases[] = {
      {kNodeButtonDown, 0, false}, {kNodeButtonUp, 1, false}, {kNodeButtonUp, 2, false},
      {kNodeDoubleClick, 0, false}, {kNodeButtonUp, 0, true},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(testing::Message() << c.code << " button " << c.button);
    RecordingItemMenu::shows().clear();
    // Button events are taken whether or not they open the menu, while the wheel event after the
    // loop is refused.
    EXPECT_TRUE(sendEvent(list, c.code, 5, 5, c.button));
    using Places = std::vector<std::pair<float, float>>;
    // The menu opens at the control's own position (30, 40), not at the cursor position (5, 5)
    // sent with the event.
    Places const expected = c.opens ? Places{{30, 40}} : Places{};
    EXPECT_EQ(RecordingItemMenu::shows(), expected);
  }
  EXPECT_FALSE(sendEvent(list, kNodeWheelVertical, 5, 5));
}

TEST_F(QVNodeDropDownTest, FontOffsetsOfMinusOneAreZero) {
  struct Case {
    char const* given;
    int kept;
  } const cases[] = {{"-1", 0}, {nullptr, 0}, {"6", 6}};
  for (Case const& c : cases) {
    SCOPED_TRACE(c.given != nullptr ? c.given : "absent");
    CQVParameterList attributes;
    // The null row leaves both attributes out, which must give the same 0 as an explicit -1.
    if (c.given != nullptr) {
      attributes.Add("fontoffsetx", c.given);
      attributes.Add("fontoffsety", c.given);
    }
    list.refreshCoordinates(&attributes);
    EXPECT_EQ(list.fontOffsetX, c.kept);
    EXPECT_EQ(list.fontOffsetY, c.kept);
  }
}

TEST_F(QVNodeDropDownTest, HiddenCaptionDrawsNothingOfItsOwn) {
  RecordedSkin skin;
  fill(2);
  list.setSelected(1, false);
  list.render(0.016);
  std::vector<DrawCall> const shown = drawCalls(list.texture, "drawRectInRect");
  ASSERT_EQ(shown.size(), 1u);
  // The whole 120 x 18 caption texture is drawn at its own size to the control's place at (30,
  // 40).
  EXPECT_EQ(shown[0].v, (std::vector<double>{0, 0, 120, 18, 30, 40, 120, 18, 2, 0}));

  // A caption is set as well, so the missing texture and draw context come from dontshowcaption
  // and not from an empty text.
  QVNodeDropDown bare{&manager, nullptr, 1.0f, 0, 1, 8};
  applySkin(bare, {{"posx", "30"}, {"posy", "40"}, {"width", "120"}, {"height", "18"}, {"dontshowcaption", "yes"},
                   {"caption", "Pick"}});
  bare.render(0.016);
  EXPECT_EQ(bare.texture, nullptr);
  EXPECT_EQ(bare.drawContext, nullptr);
  EXPECT_TRUE(skin.takeSprites().empty());
}

}  // namespace
