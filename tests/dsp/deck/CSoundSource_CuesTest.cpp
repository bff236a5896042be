// Cue slots and the CUE button. The deck's requests to the renderer (a return to the cue, a
// jump) are taken by render(), the test's stand-in for the audio callback.
#include <gtest/gtest.h>

#include "dsp/deck/CSoundSource.h"
#include "tests/dsp/deck/DeckControlSupport.h"

using namespace deck_test;

TEST(CSoundSourceCuesTest, SlotsAndTheUserMixPoints) {
  OpenDeck f(50 * 44100, true);
  CSoundSource& deck = *f.deck;
  EXPECT_EQ(deck.getCuePos(11), deck.GetLength());  // the mix-out point starts at the end
  deck.setCuePos(1000, 3);
  deck.SetCurrentCue(3);
  deck.SetCurrentCue(12);  // ignored
  EXPECT_EQ(deck.GetCurrentCue(), 3);
  EXPECT_EQ(deck.getCuePos(-1), 1000);
  deck.setCuePos(2000, -1);
  deck.setCuePos(5, 12);
  deck.setCuePos(5, -2);
  EXPECT_EQ(deck.getCuePos(3), 2000);
  EXPECT_EQ(deck.getCuePos(12), 0);
  f.moveTo(4321.7);
  deck.SetCueAtCurrentPos();
  EXPECT_EQ(deck.getCuePos(3), 4321);
  deck.ClearCurrentCue();
  EXPECT_EQ(deck.getCuePos(3), 0);
  EXPECT_EQ(deck.GetMixInCue(), 0);
  EXPECT_EQ(deck.GetMixOutCue(), deck.GetLength());

  // Mix points the user sets are his; clearing one gives it back to the automatic cueing.
  deck.setCuePos(50000, 10);
  deck.setCuePos(2000000, 11);
  EXPECT_TRUE(deck.GetCurrentDetails().cue_in_user);
  EXPECT_TRUE(deck.GetCurrentDetails().cue_out_user);
  deck.setCuePos(0, 10);
  EXPECT_FALSE(deck.GetCurrentDetails().cue_in_user);
  EXPECT_TRUE(deck.GetCurrentDetails().cue_out_user);

  f.unload();
  EXPECT_EQ(deck.getCuePos(11), 0);  // no track: no cue
}

TEST(CSoundSourceCuesTest, CueMode2HeldPreviewReturnsUnlessPlayIsPressed) {
  OpenDeck f;
  CSoundSource& deck = *f.deck;
  deck.setCuePos(100000, 0);
  f.moveTo(100000);

  // Held on the cue: it plays; released away from the cue: back to the cue, paused.
  deck.CUEClick();
  EXPECT_EQ(DeckProbe(deck).state().transport.playing, 1);
  EXPECT_EQ(DeckProbe(deck).state().cues.previewHeld, 1);
  for (int i = 0; i < 10; ++i) f.render(441);
  ASSERT_GT(deck.GetCurrentPos(), 100000 + 4);
  deck.CUEUnClick();
  EXPECT_EQ(DeckProbe(deck).state().transport.returnToCue, 1);
  EXPECT_EQ(DeckProbe(deck).state().cues.previewHeld, 0);
  f.render();
  EXPECT_EQ(DeckProbe(deck).state().transport.playing, 0);
  EXPECT_EQ(deck.GetCurrentPos(), 100000);

  // Play pressed during the preview: the deck plays on after the release.
  deck.CUEClick();
  deck.PlayPause(1);
  EXPECT_EQ(DeckProbe(deck).state().cues.previewHeld, 0);
  for (int i = 0; i < 10; ++i) f.render(441);
  deck.CUEUnClick();
  f.render();
  EXPECT_EQ(DeckProbe(deck).state().transport.playing, 1);
  EXPECT_GT(deck.GetCurrentPos(), 100000 + 4);
  EXPECT_EQ(DeckProbe(deck).state().transport.returnToCue, 0);

  // Pressed while playing away from the cue: back to the cue.
  deck.CUE();
  f.render();
  EXPECT_EQ(DeckProbe(deck).state().transport.playing, 0);
  EXPECT_EQ(deck.GetCurrentPos(), 100000);
}

TEST(CSoundSourceCuesTest, CueMode2MovesTheCueOnlyWhenAScratchAllowedIt) {
  OpenDeck f;
  CSoundSource& deck = *f.deck;
  deck.setCuePos(100000, 0);
  f.moveTo(150000);
  EXPECT_FALSE(deck.GetCanSetCuePointNow());
  deck.CUE();  // paused elsewhere: back to the cue
  EXPECT_EQ(DeckProbe(deck).state().transport.returnToCue, 1);
  f.render();
  f.moveTo(150000);
  DeckProbe(deck).edit([&](TDeckState& s) { s.cues.mayBeSet = 1; });  // what the renderer raises while a paused deck is scratched
  EXPECT_TRUE(deck.GetCanSetCuePointNow());
  deck.CUE();
  EXPECT_EQ(deck.getCuePos(0), 150000);
  EXPECT_EQ(DeckProbe(deck).state().cues.mayBeSet, 0);
  EXPECT_EQ(DeckProbe(deck).state().transport.returnToCue, 0);
  DeckProbe(deck).edit([&](TDeckState& s) { s.cues.mayBeSet = 1; });
  deck.PlayPause(1);  // playing clears it
  EXPECT_FALSE(deck.GetCanSetCuePointNow());
  deck.PlayPause(0);
  // Not ready (a load in progress): the button does nothing.
  DeckProbe(deck).edit([&](TDeckState& s) { s.track.ready = 0; });
  deck.CUE();
  EXPECT_EQ(DeckProbe(deck).state().transport.returnToCue, 0);
  DeckProbe(deck).edit([&](TDeckState& s) { s.track.ready = 1; });
}

TEST(CSoundSourceCuesTest, CuePlayAndBackToTop) {
  OpenDeck f;
  CSoundSource& deck = *f.deck;
  deck.setCuePos(100000, 0);
  f.moveTo(300000);
  ASSERT_EQ(deck.DoLoopFixed(64, false), 1);
  deck.CUEplay();
  EXPECT_EQ(DeckProbe(deck).state().transport.playing, 1);
  EXPECT_EQ(DeckProbe(deck).state().loops.active, 0);
  EXPECT_EQ(DeckProbe(deck).state().loops.last.start, 300000);
  f.render(100);
  EXPECT_EQ(deck.GetCurrentPos(), 100100);

  ASSERT_EQ(deck.DoLoopFixed(64, false), 1);
  DeckProbe(deck).edit([&](TDeckState& s) { s.scratch.jogScratchMode = 1; });
  deck.BackToTop();
  EXPECT_EQ(DeckProbe(deck).state().transport.playing, 0);
  EXPECT_EQ(DeckProbe(deck).state().loops.active, 0);
  EXPECT_EQ(DeckProbe(deck).state().scratch.jogScratchMode, 0);
  f.render();
  EXPECT_EQ(deck.GetCurrentPos(), 0);
}

TEST(CSoundSourceCuesTest, CueMode0ActsOnTheRelease) {
  OpenDeck f;
  CSoundSource& deck = *f.deck;
  DeckProbe(deck).edit([&](TDeckState& s) { s.cues.mode = 0; });
  f.moveTo(70000);
  deck.CUEClick();  // no cue yet: set here at once
  EXPECT_EQ(deck.getCuePos(0), 70000);
  deck.CUEUnClick();
  deck.PlayPause(1);
  f.render(1000);
  deck.CUEClick();
  EXPECT_EQ(DeckProbe(deck).state().cues.holdCounter, 0);
  EXPECT_EQ(deck.GetCurrentPos(), 71000);
  deck.CUEUnClick();  // playing: jumps to the cue and plays on
  EXPECT_EQ(DeckProbe(deck).state().cues.holdCounter, -1);
  f.render(10);
  EXPECT_EQ(DeckProbe(deck).state().transport.playing, 1);
  EXPECT_EQ(deck.GetCurrentPos(), 70010);
}
