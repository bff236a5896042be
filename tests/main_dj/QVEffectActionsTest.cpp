// The deck effect controls of our default skin, pressed and turned as the user does, over the
// real engine: what the strips do, what the skin shows and what the controllers are told.
#include "main_dj/actions/QVEffectActions.h"
#include "main_dj/frame/QVAppState.h"

#include <gtest/gtest.h>
#include <wx/menu.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/deck/CSoundSource.h"
#include "dsp/mixer/CQVMixerChannel.h"
#include "gui_nodes/QVDrawNode.h"
#include "gui_nodes/QVNodeDropDown.h"
#include "gui_nodes/QVNodeSliderKnob.h"
#include "main_dj/engine/QVAudioEngine.h"
#include "main_dj/engine/QVNotifications.h"
#include "tests/gui/WxAppScope.h"
#include "tests/main_dj/ActionRig.h"
#include "tests/support/EngineSounds.h"

namespace {

constexpr int kEchoSlot = 9;
constexpr int kFlangerSlot = 4;
constexpr int kLowPassSlot = 17;
constexpr int kImpulseAt = 22050;

float impulse(int frame) { return frame == kImpulseAt ? 0.9f : 0.0f; }

// The last value the notification `name` of `deck` holds; -1 when it never held one.
int notification(char const* name, int deck) {
  for (int i = 0; i < getCtrlNotifsTotal(); ++i) {
    TQVNotificationValue value;
    if (std::strcmp(getCtrlNotifName(i), name) == 0 && getCtrlNotifDeck(i) == deck && getCtrlNotifValue(i, value))
      return value.value;
  }
  return -1;
}

// The loudest sample of the master (either channel) in [from, to) frames.
float effectPeak(std::vector<float> const& master, size_t from, size_t to) {
  float p = 0;
  for (size_t i = from * 2; i < std::min(to * 2, master.size()); ++i) p = std::max(p, std::fabs(master[i]));
  return p;
}

size_t loudestFrame(std::vector<float> const& master) {
  auto const it = std::max_element(master.begin(), master.end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); });
  return static_cast<size_t>(it - master.begin()) / 2;
}

class QVEffectActionsTest : public ActionRig {
 protected:
  // Deck A plays a single click half a second in; what the master played, from the click on.
  std::vector<float> playImpulse() {
    CSoundSource& deck = engine_->deck(0);
    if (deck.GetLength() <= 0) {
      EXPECT_TRUE(enginesounds::loadWholeTrack(deck, writeTrack("impulse.wav", 3 * 44100, impulse)));
    }
    deck.SetPositionAsync(0);
    deck.PlayPause(1);
    std::vector<float> master = play(2.5);
    deck.PlayPause(0);
    size_t const at = loudestFrame(master);
    return std::vector<float>(master.begin() + static_cast<std::ptrdiff_t>(at * 2), master.end());
  }
  CQVMixerChannel& stripA() { return engine_->deckStrip(0); }
  QVNodeDropDown* list(char const* action) { return dynamic_cast<QVNodeDropDown*>(node(action)); }
};

}  // namespace

TEST_F(QVEffectActionsTest, DeckAEchoButtonSwitchesSlot9OnAndRepeatsAnImpulse) {
  std::vector<float> const dry = playImpulse();
  ASSERT_GT(effectPeak(dry, 0, 1), 0.3f) << "the click reaches the master";
  EXPECT_LT(effectPeak(dry, 2000, 44100), 1e-3f) << "nothing after the click without the effect";

  press("deck_fx_echo");
  EXPECT_TRUE(switched("deck_fx_echo"));
  EXPECT_FLOAT_EQ(stripA().GetFxDryWet(kEchoSlot), 1.0f);
  EXPECT_EQ(dynamic_cast<QVNodeSliderKnob*>(node("deck_fx_echo_drywet"))->GetPos(), 1000);
  EXPECT_EQ(text("deck_fx_echo_drywet_val"), "100%");
  EXPECT_EQ(notification("fxEcho", 0), 1);
  // The second generic slot shows Echo from the start: its toggle lights with it.
  EXPECT_TRUE(switched("deck_fx2_toggle"));
  EXPECT_FALSE(switched("deck_fx1_toggle"));
  EXPECT_FALSE(switched("deck_fx_echo", 1)) << "deck B keeps its own";

  std::vector<float> const wet = playImpulse();
  EXPECT_GT(effectPeak(wet, 2000, 44100), 0.05f) << "repeats of the click follow it";

  // Dry/wet at 0 switches the effect off and tells the controllers.
  turn("deck_fx_echo_drywet", 0, 0);
  EXPECT_FALSE(switched("deck_fx_echo"));
  EXPECT_EQ(notification("fxEcho", 0), 0);
  EXPECT_EQ(text("deck_fx_echo_drywet_val"), "0%");
  EXPECT_FALSE(switched("deck_fx2_toggle"));
  std::vector<float> const off = playImpulse();
  EXPECT_LT(effectPeak(off, 4410, 44100), 1e-3f);
}

TEST_F(QVEffectActionsTest, GenericSlotsWrapAndShowTheChosenEffect) {
  QVNodeDropDown* first = list("deck_fx1_choose_fx");
  QVNodeDropDown* second = list("deck_fx2_choose_fx");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(second->getTotalItems(), 10);
  second->setSelected(9, true);
  EXPECT_EQ(text("deck_fx2_label"), "Tremolo");
  click("deck_fx2_next");
  EXPECT_EQ(second->getSelected(), 0);
  EXPECT_EQ(text("deck_fx2_label"), "LP Cutoff");
  EXPECT_EQ(text("deck_fx2_param1_label"), "Resonance");
  EXPECT_EQ(text("deck_fx2_param2_label"), "-");
  EXPECT_EQ(text("deck_fx2_drywet_label"), "dry-wet");
  EXPECT_EQ(appState().effects.currentFxBank[1][0], 0);

  first->setSelected(0, true);
  click("deck_fx1_prev");
  EXPECT_EQ(first->getSelected(), 9);
  click("deck_fx1_next");
  EXPECT_EQ(first->getSelected(), 0);

  // The pad's choices stop at their ends.
  QVNodeDropDown* padX = list("deck_padfx_choose_px");
  ASSERT_NE(padX, nullptr);
  padX->setSelected(0, true);
  click("deck_audio_fx_x_prev");
  EXPECT_EQ(padX->getSelected(), 0);
  padX->setSelected(9, true);
  click("deck_audio_fx_x_next");
  EXPECT_EQ(padX->getSelected(), 9);
}

// A generic knob turns the chosen effect's own knob as a controller would: 0..1000 becomes
// 0..127 over that knob's range, and the effect follows.
TEST_F(QVEffectActionsTest, GenericKnobsDriveTheChosenEffect) {
  list("deck_fx1_choose_fx")->setSelected(2, true);  // Flanger
  turn("deck_fx1_drywet", 0, 500);
  auto* own = dynamic_cast<QVNodeSliderKnob*>(node("deck_fx_flanger_drywet"));
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->GetPos(), 504) << "lrintf(500 x 127 / 1000) = 64 of 127";
  EXPECT_NEAR(stripA().GetFxDryWet(kFlangerSlot), 0.504f, 1e-4f);
  EXPECT_TRUE(switched("deck_fx_flanger"));
  EXPECT_TRUE(switched("deck_fx1_toggle"));

  click("deck_fx1_toggle");  // lit: pressing switches it off
  EXPECT_EQ(own->GetPos(), 0);
  EXPECT_FLOAT_EQ(stripA().GetFxDryWet(kFlangerSlot), 0.0f);
  press("deck_fx1_toggle");
  EXPECT_EQ(own->GetPos(), 1000);

  turn("deck_fx1_param1", 0, 1000);
  EXPECT_EQ(dynamic_cast<QVNodeSliderKnob*>(node("deck_fx_flanger_param1"))->GetPos(), 1000);
  EXPECT_FLOAT_EQ(stripA().GetFxParam1(kFlangerSlot), 1.0f);
  EXPECT_EQ(text("deck_fx_flanger_param1_val"), "100%");
  EXPECT_EQ(text("deck_fx1_param1_val"), "100%");
}

// The pad's x drives the first chosen effect (Flanger), its y the second (LP Cutoff). Our
// default skin shows the pad on a deck's PAD page, hidden at start: shown here by hand.
TEST_F(QVEffectActionsTest, ThePadDrivesTwoDryWets) {
  QVDrawNode* pad = node("deck_padfx");
  ASSERT_NE(pad, nullptr);
  pad->show(1, false);
  pad->width = pad->height = 128;
  pad->executeAction(kNodeButtonDown, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  pad->executeAction(kNodeCursorMoves, 0, pad->width, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_FLOAT_EQ(stripA().GetFxDryWet(kFlangerSlot), 1.0f);
  EXPECT_FLOAT_EQ(stripA().GetFxDryWet(kLowPassSlot), 0.0f);
  pad->executeAction(kNodeCursorMoves, 0, 0, pad->height, 0, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_FLOAT_EQ(stripA().GetFxDryWet(kFlangerSlot), 0.0f);
  EXPECT_FLOAT_EQ(stripA().GetFxDryWet(kLowPassSlot), 1.0f);

  // A new x effect while pressed switches the old pair off first.
  list("deck_padfx_choose_px")->setSelected(3, true);  // Echo
  EXPECT_FLOAT_EQ(stripA().GetFxDryWet(kLowPassSlot), 0.0f);
  pad->executeAction(kNodeCursorMoves, 0, pad->width, pad->height, 0, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_FLOAT_EQ(stripA().GetFxDryWet(kEchoSlot), 1.0f);
  EXPECT_FLOAT_EQ(stripA().GetFxDryWet(kFlangerSlot), 0.0f);
  pad->executeAction(kNodeButtonUp, 0, pad->width, pad->height, 0, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_FLOAT_EQ(stripA().GetFxDryWet(kEchoSlot), 0.0f);
  EXPECT_FLOAT_EQ(stripA().GetFxDryWet(kLowPassSlot), 0.0f);
}

// Both axes on one effect: it takes the y value.
TEST_F(QVEffectActionsTest, OneEffectOnBothAxesTakesY) {
  list("deck_padfx_choose_px")->setSelected(0, true);
  list("deck_padfx_choose_py")->setSelected(0, true);
  QVDrawNode* pad = node("deck_padfx");
  pad->show(1, false);
  pad->width = pad->height = 128;
  pad->executeAction(kNodeButtonDown, 0, pad->width, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  pad->executeAction(kNodeCursorMoves, 0, pad->width, pad->height, 0, 0, 0, 0, 0, 0, 0, 0);
  pad->executeAction(kNodeCursorMoves, 0, pad->width, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_FLOAT_EQ(stripA().GetFxDryWet(kLowPassSlot), 0.0f);
}

// Remade on every call, never added to: one item to scan for external effects.
TEST(UpdatePluginsListMenuTest, HoldsOneScanItem) {
  WxAppScope app;
  if (!app.started()) GTEST_SKIP() << "no X server (run under xvfb-run)";
  UpdatePluginsListMenu();
  UpdatePluginsListMenu();
  ASSERT_NE(appState().windows.fxMenu, nullptr);
  EXPECT_EQ(appState().windows.fxMenu->GetMenuItemCount(), 1u);
  EXPECT_NE(appState().windows.fxMenu->FindItem(kScanExternalPluginsId), nullptr);
  delete appState().windows.fxMenu;
  appState().windows.fxMenu = nullptr;
}
