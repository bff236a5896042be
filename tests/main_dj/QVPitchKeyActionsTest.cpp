// The pitch, key and sync controls of the default skin pressed and dragged through the node
// manager on the real engine, heard on the master; and the texts they write.
#include "main_dj/actions/QVPitchKeyActions.h"
#include "main_dj/frame/QVAppState.h"

#include <gtest/gtest.h>
#include <wx/utils.h>

#include <string>
#include <thread>
#include <vector>

#include "dsp/deck/CSoundSource.h"
#include "tests/support/DeckProbe.h"
#include "gui/QVDialogs.h"
#include "gui/QVPreferences.h"
#include "gui_nodes/QVNodeButton.h"
#include "gui_nodes/QVNodeSliderKnob.h"
#include "gui_nodes/QVNodeText.h"
#include "main_dj/frame/QVAppGlobals.h"
#include "gui/QVMainThread.h"
#include "main_dj/tick/QVGuiTick.h"
#include "tests/gui/WxAppScope.h"
#include "tests/main_dj/DeckActionsFixture.h"
#include "tests/support/EngineSounds.h"

namespace {

using namespace enginesounds;

constexpr double kPitchToneHz = 440.0;

// Takes the place of the modal dialogs, which would otherwise wait for a user. It keeps each
// message together with whether it came on the main thread.
struct CountingResponder : QVDialogResponder {
  bool confirm(QVString const&, QVString const&) override { return true; }
  void inform(QVString const& message, QVString const&) override {
    informed.push_back(message.toStdString());
    onMainThread.push_back(isMainThread());
  }
  QVString askText(QVString const&, QVString const&, QVString const&) override { return {}; }
  std::vector<std::string> informed;
  std::vector<bool> onMainThread;
};

class QVPitchKeyActionsTest : public DeckActionsFixture {
 protected:
  void SetUp() override {
    DeckActionsFixture::SetUp();
    // A skip or failure in the base SetUp only returns from that function, so it is checked here
    // before the settings store is used.
    if (IsSkipped() || HasFatalFailure()) return;
    setDialogResponder(&responder);
    // The application remembers that the warning was shown. Clearing the mark gives each test its
    // own first time, whatever ran before it.
    appState().settings.hqTimepitchWarningDisplayed = false;
    // As start-up replays the stored settings: key lock on for both decks.
    appState().objects.preferences->setValue("KeyLockA", 1, 0, false, true);
    appState().objects.preferences->setValue("KeyLockB", 1, 0, false, true);
  }
  void TearDown() override {
    // The responder is a member of this fixture and must be unregistered before it is destroyed.
    setDialogResponder(nullptr);
    DeckActionsFixture::TearDown();
  }
  void loadTrack(int deck, char const* name, std::function<float(int)> const& sample, bool analysed = false) {
    std::string const path = dir.file(name);
    ASSERT_TRUE(writeWav(path, 30 * kRate, sample));
    loadDeck(deck, path, analysed);
  }
  std::string text(char const* action, int deck = 0) {
    return dynamic_cast<QVNodeText*>(control(action, deck))->getCaption().toStdString();
  }
  QVNodeSliderKnob* slider(char const* action, int deck = 0) {
    return dynamic_cast<QVNodeSliderKnob*>(control(action, deck));
  }
  // The mean spacing of the clicks heard.
  static double beatSpacing(std::vector<float> const& stereo, float threshold) {
    std::vector<long> const starts = clickStarts(stereo, 2, 0, threshold);
    // Fewer than three clicks are too few to trust a mean. The 0 returned then is far from any
    // spacing the tests expect, so they fail and do not pass by accident.
    if (starts.size() < 3) return 0.0;
    // First to last divided by the number of gaps: starts at 0, 22050 and 44100 give 22050. An
    // error in finding one of the end clicks is shared among all the gaps.
    return double(starts.back() - starts.front()) / double(starts.size() - 1);
  }

  CountingResponder responder;
};

}  // namespace

TEST(QVPitchKeyActionsTextTest, PitchKeyShiftAndKeyLabelTexts) {
  // The slider counts hundredths of a percent and runs against the pitch: -250 reads 2.50% and
  // 1600 reads -16.00%. Zero must come out without a minus sign.
  struct Pitch {
    int slider;
    bool percent;
    char const* text;
  } const pitches[] = {{-250, true, "2.50%"},  {5, true, "-0.05%"},      {0, true, "0.00%"},
                       {-5, true, "0.05%"},    {1600, true, "-16.00%"},  {-1234, true, "12.34%"},
                       {0, false, "0.00"},     {250, false, "-2.50"}};
  for (Pitch const& p : pitches) EXPECT_EQ(pitchSliderText(p.slider, p.percent), p.text) << p.slider;

  // A knob step is 25 cents, and the stepper setting sets the rounding, toward zero. With 1 whole
  // semitones count, so 7 steps (175) give 100 and -5 steps (-125) give -100; with 2 half
  // semitones count, so 75 gives 50. The other settings tried leave the value as it is.
  struct Key {
    int knob, stepper, cents;
  } const keys[] = {{0, 1, 0}, {3, 1, 0},   {4, 1, 100}, {-3, 1, 0},  {-5, 1, -100}, {7, 1, 100},
                    {3, 2, 50}, {-3, 2, -50}, {3, 3, 75}, {3, 0, 75}, {-48, 9, -1200}};
  for (Key const& k : keys) EXPECT_EQ(keyShiftCents(k.knob, k.stepper), k.cents) << k.knob << " " << k.stepper;

  // Cents are shown as signed semitones with two decimals, and no shift as "=". The key in
  // brackets is left out when the name is null, empty or a single blank.
  struct Label {
    int cents;
    char const* name;
    char const* text;
  } const labels[] = {{100, "08m/Am", "+1.00 (08m/Am)"}, {0, "08m/Am", "= (08m/Am)"}, {0, " ", "="},
                      {0, "", "="},          {-25, "05d/C", "-0.25 (05d/C)"}, {-25, " ", "-0.25"},
                      {1150, nullptr, "+11.50"}};
  for (Label const& l : labels) EXPECT_EQ(pitchKeyLabelText(l.cents, l.name), l.text) << l.cents;
}

TEST_F(QVPitchKeyActionsTest, WithoutKeyLockPitchRaisesTheToneAndResetBringsItBack) {
  loadTrack(0, "tone.wav", [](int f) { return tone(f, kPitchToneHz, 0.5f); });
  // Checked first, because the click below only shows something if the lock was on before it.
  EXPECT_EQ(engine->deck(0).GetMasterTempo(), 1);
  click("deck_key_lock");
  EXPECT_EQ(engine->deck(0).GetMasterTempo(), 0) << "the switch went through the stored setting";
  EXPECT_FALSE(dynamic_cast<QVNodeButton*>(control("deck_key_lock"))->switched);
  click("deck_play_pause");
  listen(0.5);
  EXPECT_NEAR(heard::toneHz(listen(1.0)), kPitchToneHz, 0.5);

  // Slider and engine have opposite signs: -800 on the slider is 800 in the engine, 8 percent
  // faster. Without key lock the tone rises by the same factor, from 440 to 475.2 Hz.
  dragSlider("deck_pitch", 0, -800);
  EXPECT_EQ(slider("deck_pitch")->GetPos(), -800);
  EXPECT_EQ(engine->deck(0).GetPitch(), 800);
  EXPECT_EQ(text("deck_pitch_tempo"), "8.00%");
  // Lets the change take effect before the second that is measured.
  listen(0.5);
  EXPECT_NEAR(heard::toneHz(listen(1.0)), kPitchToneHz * 1.08, 0.5);

  click("deck_reset_pitch");
  EXPECT_EQ(slider("deck_pitch")->GetPos(), 0);
  EXPECT_EQ(text("deck_pitch_tempo"), "0.00%");
  listen(0.5);
  EXPECT_NEAR(heard::toneHz(listen(1.0)), kPitchToneHz, 0.5);
}

TEST_F(QVPitchKeyActionsTest, WithKeyLockTheToneStaysWhileTheBeatsSpeedUp) {
  int const beat = beatFrames(120);
  // The tone is quiet and the clicks loud, so that the threshold of 0.35 used below lies between
  // them and the click finder does not react to the tone alone.
  loadTrack(0, "tone-and-clicks.wav", [beat](int f) { return tone(f, kPitchToneHz, 0.15f) + clickTrack(f, beat, 0.6f); });
  ASSERT_EQ(engine->deck(0).GetMasterTempo(), 1);
  click("deck_play_pause");
  dragSlider("deck_pitch", 0, -800);
  listen(1.0);
  std::vector<float> const out = listen(6.0);
  long const frames = long(out.size() / 2);
  // The stretch's splices smear the tone's phase, so its measured level drops; what counts is
  // where the tone is.
  double const kept = toneAmplitude(out, 2, 0, 0, frames, kPitchToneHz);
  EXPECT_GT(kept, 0.05) << "the tone stays";
  // The place the tone would move to if the lock failed, 475.2 Hz. It is compared with the level
  // at 440 Hz, so the smearing affects both sides of the check.
  EXPECT_LT(toneAmplitude(out, 2, 0, 0, frames, kPitchToneHz * 1.08), kept / 5) << "and does not rise";
  // At 120 BPM a beat lasts half a second; 8 percent faster makes it about 0.463 seconds.
  EXPECT_NEAR(beatSpacing(out, 0.35f), beat / 1.08, 15.0) << "the beats come 8% sooner";
}

TEST_F(QVPitchKeyActionsTest, MatchAndSyncOfBToAMatchTheirBeatsAndSyncOfAToAIsNothing) {
  loadTrack(0, "a120.wav", [](int f) { return clickTrack(f, beatFrames(120), 0.5f); }, true);
  loadTrack(1, "b128.wav", [](int f) { return clickTrack(f, beatFrames(128), 0.5f); }, true);
  click("deck_play_pause", 0);
  click("deck_play_pause", 1);
  // Lets the beats run out of step: after 1.3 seconds deck A is about 2.60 beats in and deck B
  // about 2.77, so the sync further down has a real offset to remove.
  listen(1.3);
  click("deck_sync_to_a", 0);
  EXPECT_EQ(engine->deck(0).GetPitch(), 0);

  click("deck_match", 1);  // tempo only
  // 120 / 128 is 0.9375, so deck B must slow down by 6.25 percent, which is -625 in the engine's
  // hundredths.
  EXPECT_NEAR(engine->deck(1).GetPitch(), -625, 3);
  EXPECT_EQ(slider("deck_pitch", 1)->GetPos(), -engine->deck(1).GetPitch());
  // Back to the original tempo, so that the sync has to find the pitch itself and does not inherit
  // it from the match.
  click("deck_reset_pitch", 1);
  EXPECT_EQ(engine->deck(1).GetPitch(), 0);

  click("deck_sync", 1);
  int const pitchB = engine->deck(1).GetPitch();
  EXPECT_NEAR(pitchB, -625, 3) << "128 BPM down to 120";
  EXPECT_EQ(slider("deck_pitch", 1)->GetPos(), -pitchB) << "the slider follows the pitch";
  listen(1.0);
  // Both decks' clicks now fall together (within a few milliseconds, which the click finder
  // hears as one), one beat of 120 apart. Unsynced, B's clicks would fall between A's.
  std::vector<long> const together = clickStarts(listen(4.0), 2, 0, 0.2f);
  // Four seconds at 120 BPM hold eight beats; one may be lost at the edge of the recording.
  ASSERT_GE(together.size(), 7u);
  for (size_t i = 1; i < together.size(); ++i) EXPECT_NEAR(together[i] - together[i - 1], beatFrames(120), 200) << i;
  // With deck A silent, the clicks that remain are deck B's own, and their spacing shows its real
  // tempo without help from deck A.
  click("deck_play_pause", 0);
  listen(0.2);
  // The tempo is as exact as the detected tempo and the pitch's steps of 0.01 % allow.
  EXPECT_NEAR(beatSpacing(listen(4.0), 0.2f), beatFrames(120), beatFrames(120) * 0.0005) << "deck B alone";
}

TEST_F(QVPitchKeyActionsTest, TheKeyStepperMovesByItsSettingAndWarnsOncePerRun) {
  loadTrack(0, "tone.wav", [](int f) { return tone(f, kPitchToneHz, 0.5f); });
  appState().objects.preferences->setValue("KeyStepperSemitone", 1, 0, false, false);
  QVNodeSliderKnob* knob = slider("deck_pitch_key");
  // Three quarter steps, chosen so that the knob stands between two semitones: the engine hears
  // none of it, yet the stepper must count on from 3.
  knob->SetPos(3, false);
  EXPECT_EQ(engine->deck(0).GetPitchKey(), 0.0) << "three quarters round down to no semitone";
  click("deck_key_up");
  // A press moves four quarter steps, from 3 to 7. That is 175 cents, of which one whole semitone
  // is heard. The two presses down then pass 3 and end at -1, which is less than a semitone and
  // counts as none.
  EXPECT_EQ(knob->GetPos(), 7);
  EXPECT_EQ(engine->deck(0).GetPitchKey(), 100.0);
  EXPECT_EQ(text("deck_pitch_key_label"), "+1.00");
  click("deck_key_down");
  click("deck_key_down");
  EXPECT_EQ(knob->GetPos(), -1);
  EXPECT_EQ(engine->deck(0).GetPitchKey(), 0.0);
  EXPECT_EQ(text("deck_pitch_key_label"), "=");
  EXPECT_EQ(responder.informed.size(), 1u) << "the warning once per run";

  // With this setting the key buttons do nothing, so the knob keeps the -1 from before.
  appState().objects.preferences->setValue("KeyStepperSemitone", 0, 0, false, false);
  click("deck_key_up");
  EXPECT_EQ(knob->GetPos(), -1) << "another stepper value moves nothing";
}

// A controller or script presses the stepper on the render thread: the warning, a modal
// dialog, waits for the main thread.
TEST_F(QVPitchKeyActionsTest, TheKeyWarningFromAnotherThreadIsShownOnTheMainThread) {
  WxAppScope app;
  if (!app.started()) GTEST_SKIP() << "no X server (run under xvfb-run)";
  ASSERT_TRUE(isMainThread());
  appState().objects.preferences->setValue("KeyStepperSemitone", 3, 0, false, false);
  // Looked up here, so the other thread does nothing but press the button.
  QVDrawNode* up = control("deck_key_up");
  std::thread([up] {
    up->executeAction(kNodeButtonDown, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0);
    up->executeAction(kNodeButtonUp, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0);
  }).join();
  EXPECT_EQ(slider("deck_pitch_key")->GetPos(), 1) << "the step itself is taken at once";
  // The loop has not turned since the press, so a message at this point would have been shown by
  // the pressing thread itself.
  EXPECT_TRUE(responder.informed.empty());
  // Turns the loop until the message arrives, at most 50 times, so a lost message fails the test
  // and does not hang it.
  for (int i = 0; i < 50 && responder.informed.empty(); ++i) wxYield();
  ASSERT_EQ(responder.informed.size(), 1u);
  EXPECT_TRUE(responder.onMainThread[0]);
}

TEST_F(QVPitchKeyActionsTest, ASlowResetEndsOnTheSecondPressAndHoldsOffBends) {
  appState().objects.preferences->setValue("UseSlowPitchReset", 1, 0, false, false);
  loadTrack(0, "tone.wav", [](int f) { return tone(f, kPitchToneHz, 0.5f); });
  dragSlider("deck_pitch", 0, -800);
  click("deck_reset_pitch");
  // The first press only marks the deck for the slow return. No tick runs in this test, so the
  // pitch stays at 800 until the second press.
  EXPECT_EQ(guiTickState().slowResetPitch[0].load(), 1);
  EXPECT_EQ(engine->deck(0).GetPitch(), 800) << "the tick does the slow return";
  // Pressed and held, not clicked, because a bend would be active only while the button is down.
  press("deck_bend_up");
  EXPECT_EQ(DeckProbe(engine->deck(0)).state().bend.upActive, 0) << "no bend during a slow reset";
  release("deck_bend_up");
  // The second press drops the mark and sets the pitch to 0 at once, without waiting for a tick.
  click("deck_reset_pitch");
  EXPECT_EQ(guiTickState().slowResetPitch[0].load(), 0);
  EXPECT_EQ(engine->deck(0).GetPitch(), 0);
  EXPECT_EQ(slider("deck_pitch")->GetPos(), 0);
}

TEST_F(QVPitchKeyActionsTest, TheTimeSwitchStoresTheOtherMode) {
  // The starting mode is read and not assumed, so the test holds whichever way the setting stands.
  int const before = appState().settings.elapsedTimeDisplaysRemain;
  click("deck_elapsed");
  // Neither of the two modes, so it cannot be mistaken for a stored value.
  int stored = -1;
  ASSERT_TRUE(appState().objects.preferences->getValue("RemainingTime", stored));
  EXPECT_EQ(stored, before ? 0 : 1);
  // A second click must lead back to the first mode, which shows that the button switches and does
  // not just store a fixed value.
  click("deck_elapsed");
  ASSERT_TRUE(appState().objects.preferences->getValue("RemainingTime", stored));
  EXPECT_EQ(stored, before ? 1 : 0);
}
