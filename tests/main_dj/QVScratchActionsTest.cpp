// Scratching deck A through our default skin: the mouse dragged over the waveform display as
// the node manager routes it, the jog-wheel mode switch, and the "scratch" worker's tick.
#include "main_dj/actions/QVScratchActions.h"

#include <gtest/gtest.h>

#include "dsp/deck/CSoundSource.h"
#include "tests/support/DeckProbe.h"
#include "gui_nodes/QVDrawNode.h"
#include "main_dj/engine/QVAudioEngine.h"
#include "tests/main_dj/ActionRig.h"
#include "tests/support/EngineSounds.h"

namespace {

constexpr int kFramesPerPixel = 31;

float quietTone(int frame) { return enginesounds::tone(frame, 220.0, 0.2f); }

class QVScratchActionsTest : public ActionRig {
 protected:
  void SetUp() override {
    ActionRig::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(enginesounds::loadWholeTrack(deck(), writeTrack("tone.wav", 10 * 44100, quietTone)));
  }
  CSoundSource& deck() { return engine_->deck(0); }
  // The mouse as the main window hands it to the node manager (skin pixels).
  void mouse(int code, float x, float y) { manager_.actionRouteMouse(code, x, y, 0, 0, 0, 0); }
  // Lets the worker tick while the audio runs.
  void run(double seconds) {
    for (double t = 0; t < seconds; t += 0.025) {
      scratch_thread_function(nullptr);
      play(0.025);
    }
  }
};

}  // namespace

// Dragging left plays forward: the deck follows the pointer, 31 frames a skin pixel from
// where it was pressed, and stays paused afterwards.
TEST_F(QVScratchActionsTest, AMouseDragOverTheWaveformScratchesTheDeck) {
  QVDrawNode* display = node("sd_deck");
  ASSERT_NE(display, nullptr);
  ASSERT_TRUE(display->getIsShownAndTestParentsToo()) << "our default skin shows deck A's waveform";
  int const start = 44100;
  deck().SetPositionAsync(start);
  run(0.1);
  ASSERT_NEAR(deck().GetCurrentPos(), start, 2);

  float const x = display->posX + display->width / 2;
  float const y = display->posY + display->height / 2;
  mouse(kNodeButtonDown, x, y);
  EXPECT_NE(DeckProbe(deck()).state().transport.scratching, 0);
  mouse(kNodeCursorMoves, x - 20, y);
  run(0.5);
  EXPECT_NEAR(deck().GetCurrentPos(), start + 20 * kFramesPerPixel, 40);
  mouse(kNodeCursorMoves, x + 10, y);
  run(0.5);
  EXPECT_NEAR(deck().GetCurrentPos(), start - 10 * kFramesPerPixel, 40);
  mouse(kNodeButtonUp, x + 10, y);
  EXPECT_EQ(DeckProbe(deck()).state().transport.scratching, 0);
  EXPECT_EQ(DeckProbe(deck()).state().transport.playing, 0);
}

TEST_F(QVScratchActionsTest, JogModeTogglesOnlyWhilePlaying) {
  ASSERT_EQ(DeckProbe(deck()).state().scratch.jogScratchMode, 0);
  click("deck_scratch");
  EXPECT_EQ(DeckProbe(deck()).state().scratch.jogScratchMode, 0) << "paused";
  deck().PlayPause(1);
  run(0.1);
  click("deck_scratch");
  EXPECT_EQ(DeckProbe(deck()).state().scratch.jogScratchMode, 1);
  click("deck_scratch");
  EXPECT_EQ(DeckProbe(deck()).state().scratch.jogScratchMode, 0);
  click("deck_scratch", 1);
  EXPECT_EQ(DeckProbe(engine_->deck(1)).state().scratch.jogScratchMode, 0) << "deck B holds no track";
}
