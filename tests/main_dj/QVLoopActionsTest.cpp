// The loop controls of the default skin pressed through the node manager on the real engine:
// what the master plays while a loop runs, and which fixed-length button is lit.
#include "main_dj/actions/QVLoopActions.h"
#include "main_dj/frame/QVAppState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dsp/deck/CSoundSource.h"
#include "tests/support/DeckProbe.h"
#include "gui/QVPreferences.h"
#include "gui_nodes/QVNodeButton.h"
#include "main_dj/frame/QVAppGlobals.h"
#include "main_dj/tick/QVDisplayUpdates.h"
#include "main_dj/tick/QVGuiTick.h"
#include "tests/main_dj/DeckActionsFixture.h"
#include "tests/support/EngineSounds.h"

namespace {

using namespace enginesounds;

constexpr int kBeat = 22050;  // 120 BPM
char const* const kFixedButtons[] = {"deck_loop_sixteenth", "deck_loop_eighth", "deck_loop_quarter", "deck_loop_half",
                                     "deck_loop_1",         "deck_loop_2",      "deck_loop_4",       "deck_loop_8",
                                     "deck_loop_16",        "deck_loop_32"};

// A click on every beat of 120 BPM, each of the eight beats of two bars at its own level, so
// that what repeats can be told from what plays on.
float beatLevel(int beat) { return 0.2f + 0.05f * float(beat % 8); }

class QVLoopActionsTest : public DeckActionsFixture {
 protected:
  void SetUp() override {
    DeckActionsFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    std::string const path = dir.file("clicks.wav");
    ASSERT_TRUE(writeWav(path, 40 * kRate, [](int f) { return clickTrack(f, kBeat, beatLevel(f / kBeat)); }));
    loadDeck(0, path, true);
  }
  CSoundSource& deckA() { return engine->deck(0); }
  // The lit fixed-length buttons after the timed display update. The default skin shows the
  // half to 16-beat buttons as switches, lit while the deck loops their length; the others it
  // hides, and a hidden button keeps the state for controllers.
  std::vector<std::string> litButtons() {
    Afis_TIME(0);
    std::vector<std::string> lit;
    for (char const* name : kFixedButtons)
      if (dynamic_cast<QVNodeButton*>(control(name))->switched) lit.push_back(name);
    return lit;
  }
  using Lit = std::vector<std::string>;
};

}  // namespace

TEST_F(QVLoopActionsTest, AOneBeatLoopRepeatsOneBeatAndHalvingTwiceLightsTheQuarter) {
  click("deck_play_pause");
  listen(2.1);
  click("deck_loop_1");
  listen(1.2);  // into the loop
  std::vector<float> const looped = listen(4.0);
  std::vector<long> const starts = clickStarts(looped, 2, 0, 0.05f);
  ASSERT_GE(starts.size(), 7u);
  for (size_t i = 1; i < starts.size(); ++i) EXPECT_NEAR(starts[i] - starts[i - 1], kBeat, 2) << i;
  double const first = heard::peak(looped, starts[0], kClickFrames);
  for (size_t i = 1; i < starts.size(); ++i)
    EXPECT_NEAR(heard::peak(looped, starts[i], kClickFrames), first, 0.01) << "the same beat again, click " << i;
  EXPECT_EQ(deckA().GetLoopSizeIn64Divisions(), 64);

  click("deck_loop_less");
  listen(1.1);
  EXPECT_EQ(deckA().GetLoopSizeIn64Divisions(), 32);
  click("deck_loop_less");
  listen(1.1);
  EXPECT_EQ(deckA().GetLoopSizeIn64Divisions(), 16);
  EXPECT_EQ(litButtons(), Lit{"deck_loop_quarter"});
  std::vector<float> const quarter = listen(2.0);
  std::vector<long> const quarterStarts = clickStarts(quarter, 2, 0, 0.05f, 1000);
  ASSERT_GE(quarterStarts.size(), 10u);
  for (size_t i = 1; i < quarterStarts.size(); ++i)
    EXPECT_NEAR(quarterStarts[i] - quarterStarts[i - 1], kBeat / 4, 2) << "the beat's first quarter again, " << i;
}

TEST_F(QVLoopActionsTest, ThePressedLengthAgainLeavesTheLoopAndDoubling32BeatsLightsNone) {
  click("deck_play_pause");
  listen(1.0);
  click("deck_loop_32");
  listen(0.5);
  EXPECT_EQ(litButtons(), Lit{"deck_loop_32"});
  click("deck_loop_more");
  listen(1.0);
  EXPECT_EQ(deckA().GetLoopSizeIn64Divisions(), 4096);
  EXPECT_EQ(litButtons(), Lit{});

  click("deck_loop_out");
  listen(17.0);  // past the old 32-beat end
  EXPECT_EQ(DeckProbe(deckA()).state().loops.active, 0);
  click("deck_loop_less");  // no loop: no change
  listen(0.5);
  EXPECT_EQ(DeckProbe(deckA()).state().loops.active, 0);
  click("deck_loop_2");
  listen(0.5);
  EXPECT_EQ(deckA().GetLoopSizeIn64Divisions(), 128);
  EXPECT_EQ(litButtons(), Lit{"deck_loop_2"});
  click("deck_loop_2");
  listen(1.5);
  EXPECT_EQ(DeckProbe(deckA()).state().loops.active, 0);
  EXPECT_EQ(litButtons(), Lit{}) << "the shown switch goes dark with the loop it left";
}

TEST_F(QVLoopActionsTest, TheRightButtonHoldsAMomentaryLoopEndingWhereThePlayHeadWas) {
  click("deck_play_pause");
  listen(4.0);
  int const before = deckA().GetCurrentPos();
  press("deck_loop_4", 0, 1);
  listen(0.2);
  EXPECT_NE(DeckProbe(deckA()).state().loops.active, 0);
  CSoundSource::TLoopSpan const loop = DeckProbe(deckA()).state().loops.current;
  EXPECT_NEAR(loop.frames(), 4 * kBeat, 2);
  EXPECT_NEAR(loop.end, before, 2 * 512 + 2);
  release("deck_loop_4", 0, 1);
  listen(0.2);
  EXPECT_EQ(DeckProbe(deckA()).state().loops.active, 0);
}

TEST_F(QVLoopActionsTest, SavedSlotsStoreRecallAndClearAndTheModeSwitchIsStored) {
  click("deck_play_pause");
  listen(2.0);
  click("deck_loop_1");
  listen(0.8);
  CSoundSource::TLoopSpan const loop = DeckProbe(deckA()).state().loops.current;
  press("deck_loop2");
  EXPECT_EQ(guiTickState().loopTimer[0][1].load(), 0) << "the hold starts";
  release("deck_loop2");
  EXPECT_EQ(guiTickState().loopTimer[0][1].load(), -1);
  EXPECT_EQ(DeckProbe(deckA()).state().loops.saved[1].start, loop.start);
  EXPECT_EQ(DeckProbe(deckA()).state().loops.saved[1].end, loop.end);
  click("deck_loop2", 0, 1);
  EXPECT_EQ(DeckProbe(deckA()).state().loops.saved[1].start, -1) << "a right press empties the slot";

  click("deck_loop_mode");
  int slip = -1;
  ASSERT_TRUE(appState().objects.preferences->getValue("UseSlipModeForLoops", slip));
  EXPECT_EQ(slip, dynamic_cast<QVNodeButton*>(control("deck_loop_mode"))->switched ? 1 : 0);
  EXPECT_EQ(DeckProbe(deckA()).state().loops.mode, slip);
}
