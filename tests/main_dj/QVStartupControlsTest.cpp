// The start values start-up gives the deck effect knobs from the channel strips, and the
// shutdown step that lets the waveform displays go of their decks, over the real engine and
// our default skin bound to the real handlers.
#include <gtest/gtest.h>

#include <cmath>

#include "actions_dj/ActionVocabulary.h"
#include "dsp/mixer/CQVMixerChannel.h"
#include "gui_nodes/QVNodeSliderKnob.h"
#include "gui_nodes/QVNodeSoundDisplay.h"
#include "main_dj/actions/QVActionBinding.h"
#include "main_dj/actions/QVActionBindingTable.h"
#include "main_dj/engine/QVAudioEngine.h"
#include "main_dj/QVStartupControls.h"
#include "tests/main_dj/ActionRig.h"

namespace {

using QVBinding::kInternalFx;

class SetDeckEffectKnobsFromStripsTest : public ActionRig {
 protected:
  int knob(char const* action, int deck) const {
    auto* k = dynamic_cast<QVNodeSliderKnob*>(node(action, deck));
    return k != nullptr ? k->GetPos() : -1;
  }
};

class DetachDeckDisplaysTest : public ActionRig {
 protected:
  QVNodeSoundDisplay* display(char const* action, int deck) const {
    return dynamic_cast<QVNodeSoundDisplay*>(node(action, deck));
  }
};

}  // namespace

// The strips hold effect values the knobs do not show (binding left every knob at 0); after
// the call each knob shows its strip's value, and the strips keep theirs, so the first touch
// of a knob moves on from where the effect is instead of jumping.
TEST_F(SetDeckEffectKnobsFromStripsTest, EveryKnobShowsItsStripsValueAndTheStripsKeepThem) {
  struct Held {
    float dryWet, param1, param2;
  };
  Held held[2][QVBinding::kInternalFxCount];
  for (int deck = 0; deck < 2; ++deck) {
    CQVMixerChannel& strip = engine_->deckStrip(deck);
    for (int row = 0; row < QVBinding::kInternalFxCount; ++row) {
      int const fx = kInternalFx[row].effectId;
      float const base = 0.2f + 0.05f * static_cast<float>(row) + 0.1f * static_cast<float>(deck);
      strip.SetFxDryWet(fx, base);
      strip.SetFxParam1(fx, base + 0.01f);
      strip.SetFxParam2(fx, base + 0.02f);
      held[deck][row] = {strip.GetFxDryWet(fx), strip.GetFxParam1(fx), strip.GetFxParam2(fx)};
    }
  }
  setDeckEffectKnobsFromStrips();
  int shown = 0;
  for (int deck = 0; deck < 2; ++deck) {
    CQVMixerChannel& strip = engine_->deckStrip(deck);
    for (int row = 0; row < QVBinding::kInternalFxCount; ++row) {
      auto const& fx = kInternalFx[row];
      Held const& h = held[deck][row];
      SCOPED_TRACE(std::string(fx.name) + " deck " + std::to_string(deck));
      EXPECT_EQ(knob(fx.dryWet, deck), std::lrint(1000 * h.dryWet));
      EXPECT_EQ(knob(fx.param1, deck), std::lrint(1000 * h.param1));
      EXPECT_EQ(knob(fx.param2, deck), std::lrint(1000 * h.param2));
      EXPECT_NEAR(strip.GetFxDryWet(fx.effectId), h.dryWet, 0.001f);
      EXPECT_NEAR(strip.GetFxParam1(fx.effectId), h.param1, 0.001f);
      EXPECT_NEAR(strip.GetFxParam2(fx.effectId), h.param2, 0.001f);
      shown += h.param1 > 0 ? 1 : 0;
    }
  }
  EXPECT_GT(shown, 10) << "most effects have a first knob that holds a value";
}

TEST_F(DetachDeckDisplaysTest, BothDecksWaveformDisplaysLetGoOfTheirDecks) {
  for (int deck = 0; deck < 2; ++deck) {
    for (char const* action : {"sd_deck", "sd_deck_alt"}) {
      ASSERT_NE(display(action, deck), nullptr) << action;
      ASSERT_NE(display(action, deck)->getCSoundSource(), nullptr) << action << " attached by binding";
    }
  }
  detachDeckDisplays(manager_);
  for (int deck = 0; deck < 2; ++deck) {
    for (char const* action : {"sd_deck", "sd_deck_alt"}) {
      EXPECT_EQ(display(action, deck)->getCSoundSource(), nullptr) << action << " deck " << deck;
    }
  }
  // A later binding (a new engine) attaches the displays afresh.
  bindActionsPhase3(manager_);
  EXPECT_NE(display("sd_deck", 1)->getCSoundSource(), nullptr);
}
