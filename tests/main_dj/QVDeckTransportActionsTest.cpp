// The transport and cue controls of the default skin pressed through the node manager, heard
// on the master of the real engine; and the seeks of the position controls.
#include "main_dj/actions/QVDeckTransportActions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "dsp/deck/CSoundSource.h"
#include "tests/support/DeckProbe.h"
#include "gui_nodes/QVNodeButton.h"
#include "main_dj/tick/QVGuiTick.h"
#include "main_dj/engine/QVNotifications.h"
#include "tests/main_dj/DeckActionsFixture.h"
#include "tests/support/EngineSounds.h"

namespace {

using namespace enginesounds;

constexpr double kToneHz = 440.0;
constexpr float kLoud = 0.3f;
constexpr float kSilent = 0.001f;

// A track whose tone tells where it plays: 300 Hz in its first second, 50 Hz more each second.
double secondHz(int second) { return 300.0 + 50.0 * second; }

class QVDeckTransportActionsTest : public DeckActionsFixture {
 protected:
  void loadTone() {
    std::string const path = dir.file("tone.wav");
    ASSERT_TRUE(writeWav(path, 20 * kRate, [](int f) { return tone(f, kToneHz, 0.5f); }));
    loadDeck(0, path);
  }
  void loadSteps() {
    std::string const path = dir.file("steps.wav");
    ASSERT_TRUE(writeWav(path, 20 * kRate, [](int f) { return tone(f, secondHz(f / kRate), 0.5f); }));
    loadDeck(0, path);
  }
  CSoundSource& deckA() { return engine->deck(0); }
};

// The value the controllers will be sent for a per-deck notification.
int notified(char const* name, int deck) {
  for (int i = 0; i < getCtrlNotifsTotal(); ++i) {
    TQVNotificationValue v;
    if (std::string(getCtrlNotifName(i)) == name && getCtrlNotifDeck(i) == deck && getCtrlNotifValue(i, v))
      return v.value;
  }
  return -1;
}

}  // namespace

TEST_F(QVDeckTransportActionsTest, PlayIsHeardOnTheMasterAndPauseSilencesIt) {
  loadTone();
  EXPECT_LT(heard::peak(listen(0.3)), kSilent) << "a loaded deck is silent until played";
  click("deck_play_pause");
  std::vector<float> const playing = listen(1.0);
  EXPECT_GT(heard::peak(playing), kLoud);
  EXPECT_NEAR(heard::toneHz(playing), kToneHz, 1.0);
  click("deck_play_pause");
  listen(0.1);  // the fade out
  EXPECT_LT(heard::peak(listen(0.5)), kSilent);
  EXPECT_EQ(DeckProbe(deckA()).state().transport.playing, 0);
}

TEST_F(QVDeckTransportActionsTest, CueReturnsToTheCuePointAndPlaysOnlyWhileHeld) {
  loadTone();
  click("deck_play_pause");
  listen(2.0);
  click("deck_cue");  // while playing: back to the cue, paused
  listen(0.1);
  EXPECT_LT(heard::peak(listen(0.5)), kSilent);
  int const cue = deckA().getCuePos(-1);
  EXPECT_LT(std::abs(deckA().GetCurrentPos() - cue), 4) << "cue " << cue;

  press("deck_cue");
  std::vector<float> const held = listen(1.0);
  EXPECT_GT(heard::peak(held, kRate / 10), kLoud) << "heard while held";
  EXPECT_GT(deckA().GetCurrentPos(), cue + kRate / 2);
  release("deck_cue");
  listen(0.1);
  EXPECT_LT(heard::peak(listen(0.5)), kSilent) << "silent after the release";
  EXPECT_LT(std::abs(deckA().GetCurrentPos() - cue), 4) << "back at the cue";
}

TEST_F(QVDeckTransportActionsTest, AHotCueSetWhilePlayingPlaysFromItsPoint) {
  loadSteps();
  click("deck_play_pause");
  listen(3.5);
  click("deck_cuepos_2");  // unset: takes the position, in the fourth second
  int const cue = deckA().getCuePos(1);
  EXPECT_GT(cue, 3 * kRate);
  EXPECT_LT(cue, 4 * kRate);
  EXPECT_EQ(deckA().GetCurrentCue(), 1);
  listen(3.0);
  EXPECT_NEAR(heard::toneHz(listen(0.2)), secondHz(6), 2.0) << "played on";

  click("deck_cuepos_2");  // set: plays from it
  std::vector<float> const from = listen(0.3);
  EXPECT_NEAR(heard::toneHz(std::vector<float>(from.begin() + 2 * 2048, from.end())), secondHz(3), 2.0);
  EXPECT_EQ(DeckProbe(deckA()).state().transport.playing, 1);
  // Only the selected cue's button is marked; the hold timer started with the press and
  // stopped with the release.
  for (char const* other : {"deck_cuepos_1", "deck_cuepos_3", "deck_cue_out"})
    EXPECT_FALSE(dynamic_cast<QVNodeButton*>(control(other))->mouseOverHeld) << other;
  EXPECT_TRUE(dynamic_cast<QVNodeButton*>(control("deck_cuepos_2"))->mouseOverHeld);
  EXPECT_EQ(guiTickState().cuePointTimer[0][1].load(), -1);
  press("deck_cuepos_2");
  EXPECT_EQ(guiTickState().cuePointTimer[0][1].load(), 0);
  release("deck_cuepos_2");

  // A right press clears the cue and keeps it selected; a clear button clears its own slot
  // and leaves the selection.
  click("deck_cuepos_2", 0, 1);
  EXPECT_EQ(deckA().getCuePos(1), 0);
  EXPECT_EQ(deckA().GetCurrentCue(), 1);
  deckA().setCuePos(5 * kRate, 2);
  click("deck_clearcuepos_3");
  EXPECT_EQ(deckA().getCuePos(2), 0);
  EXPECT_EQ(deckA().GetCurrentCue(), 1);
}

TEST_F(QVDeckTransportActionsTest, ReverseAndBrakeSwitchTheDeckAndTellTheControllers) {
  resetControllerNotifications();
  loadTone();
  click("deck_reverse");
  EXPECT_EQ(DeckProbe(deckA()).state().transport.direction, -1);
  EXPECT_EQ(notified("reverse", 0), 1);
  click("deck_brake");
  EXPECT_EQ(DeckProbe(deckA()).state().transport.braking, 1);
  EXPECT_EQ(notified("brake", 0), 1);
  click("deck_reverse");
  click("deck_brake");
  EXPECT_EQ(DeckProbe(deckA()).state().transport.direction, 1);
  EXPECT_EQ(DeckProbe(deckA()).state().transport.braking, 0);
  EXPECT_EQ(notified("reverse", 0), 0);
  EXPECT_EQ(notified("brake", 0), 0);
}

TEST_F(QVDeckTransportActionsTest, RevAndFwdCancelEachOther) {
  loadTone();
  QVGuiTickState& s = guiTickState();
  press("deck_rev");
  EXPECT_EQ(s.searchLeftDeck[0].load(), 0);
  press("deck_fwd");
  EXPECT_EQ(s.searchLeftDeck[0].load(), -1);
  EXPECT_EQ(s.searchRightDeck[0].load(), 0);
  release("deck_fwd");
  EXPECT_EQ(s.searchRightDeck[0].load(), -1);
}

// The position slider counts in hundreds of frames and the progress bar in thousandths of
// the length; a length times a thousandth passes 2^31 on any track over 48.7 s.
TEST_F(QVDeckTransportActionsTest, PositionControlsSeekToTheirFrame) {
  loadTone();
  QVDrawNode* pos = control("deck_pos");
  ASSERT_NE(pos, nullptr);
  pos->handler(QVSliderSlots::kUserChanged).callAction(1234, pos->callbackId, 0, pos);
  EXPECT_EQ(DeckProbe(deckA()).state().transport.pendingPosition, 123400.0);

  QVDrawNode* progress = control("deck_progress");
  ASSERT_NE(progress, nullptr);
  progress->handler(QVButtonSlots::kLeftDown).callAction(500, progress->callbackId, 0, progress);
  EXPECT_EQ(DeckProbe(deckA()).state().transport.pendingPosition, double(deckA().GetLength() / 2));

  struct Case {
    int64_t length;
    int value;
    int64_t frame;
  } const cases[] = {
      {1000000, 500, 500000},
      {int64_t(600) * kRate, 500, int64_t(300) * kRate},  // ten minutes
      {int64_t(600) * kRate, 1000, int64_t(600) * kRate},
      {int64_t(600) * kRate, 0, 0},
      {int64_t(CSoundSource::kMaxTrackFrames) - 1, 999, (int64_t(CSoundSource::kMaxTrackFrames) - 1) * 999 / 1000},
  };
  for (Case const& c : cases) EXPECT_EQ(progressSeekFrame(c.length, c.value), c.frame) << c.length << " " << c.value;
}
