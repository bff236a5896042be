// The mixer section through its controls: what a kill, the faders and the crossfader do to
// the master, the value texts, and the headphone cue buttons.
#include <gtest/gtest.h>

#include <cmath>

#include "dsp/analysis/AutoGainHeadroom.h"
#include "dsp/mixer/CQVMixerChannel.h"
#include "gui/QVPreferences.h"
#include "main_dj/actions/QVAutoMix.h"
#include "main_dj/tick/QVDisplayUpdates.h"
#include "main_dj/actions/QVMixerActions.h"
#include "main_dj/frame/QVAppState.h"
#include "tests/main_dj/ActionsEngineHarness.h"

namespace {

using enginesounds::tone;

// The two tones lie far apart, so that an equaliser band or the filter can take one away and leave
// the other measurable.
constexpr double kBassHz = 60.0;
constexpr double kMidHz = 1000.0;

class QVMixerActionsTest : public ActionsEngineHarness {
 protected:
  // Deck A playing a 60 Hz and a 1 kHz tone with the crossfader on its side.
  void playTwoTones() {
    // With the low band at +5 dB (a factor of 1.78) the 0.3 tone becomes about 0.53, and the sum
    // with the 0.2 tone peaks near 0.73, still below full scale as far as these two factors go.
    std::string const path = track("two tones.wav", 20, [](int f) { return tone(f, kBassHz, 0.3f) + tone(f, kMidHz, 0.2f); });
    ASSERT_TRUE(enginesounds::loadWholeTrack(engine_->deck(0), path));
    turn("crossfader", 0);
    engine_->deck(0).PlayPause(1);
    // Half a second is rendered and dropped, so that the start of playback stays out of the
    // measurements.
    listen(0.5);
  }
};

TEST_F(QVMixerActionsTest, TheLowKillRemovesTheBassAndItsReleaseRestoresTheSetGain) {
  playTwoTones();
  // The reference is taken with a gain other than zero on purpose: the release must then restore
  // this setting and not just a flat band.
  turn("deck_eq_low", 50);
  EXPECT_EQ(text("deck_eq_low_val"), "5.0 dB");
  std::vector<float> const before = listen(1.0);
  double const bass = level(before, kBassHz);
  double const mid = level(before, kMidHz);
  ASSERT_GT(bass, 0.1);

  click("deck_kill_low");
  EXPECT_TRUE(button("deck_kill_low")->getSwitched());
  EXPECT_EQ(text("deck_eq_low_val"), "- oo");
  std::vector<float> const killed = listen(1.0);
  // A twentieth of the level is a drop of about 26 dB. It is compared with the boosted bass and
  // not with a fixed number, so the deck's overall gain does not matter.
  EXPECT_LT(level(killed, kBassHz), 0.05 * bass) << "the bass stays while killed";
  EXPECT_NEAR(level(killed, kMidHz), mid, 0.15 * mid) << "the kill reaches the mids";

  click("deck_kill_low");
  EXPECT_EQ(text("deck_eq_low_val"), "5.0 dB");
  std::vector<float> const released = listen(1.0);
  // A release that went back to 0 dB would give only about 0.56 of the reference level, far
  // outside the 5 percent allowed here.
  EXPECT_NEAR(level(released, kBassHz), bass, 0.05 * bass) << "the release does not bring back the set gain";
}

TEST_F(QVMixerActionsTest, TheFaderAndTheCrossfaderFollowTheMixerCurve) {
  playTwoTones();
  double const full = level(listen(1.0), kMidHz);
  ASSERT_GT(full, 0.1);
  // The curve itself is not written down in the test. The mixer's own level at each position,
  // divided by its level at deck A's end, predicts what should be heard relative to the full
  // level.
  float const fullLevel = engine_->mixer().crossfaderLevelOf(0);
  for (int position : {40, 63, 100, 127}) {
    turn("crossfader", position);
    double const heard = level(listen(1.0), kMidHz);
    double const expected = full * engine_->mixer().crossfaderLevelOf(0) / fullLevel;
    // The fixed 0.002 on top of the 3 percent leaves room for the measurement where the expected
    // level is close to nothing.
    EXPECT_NEAR(heard, expected, 0.03 * full + 0.002) << "crossfader at " << position;
  }
  turn("crossfader", 127);
  EXPECT_LT(level(listen(1.0), kMidHz), 0.01 * full) << "deck A is heard at deck B's end";

  turn("crossfader", 0);
  turn("deck_volume", 0);
  EXPECT_LT(level(listen(1.0), kMidHz), 0.01 * full) << "a closed fader lets deck A through";
  turn("deck_volume", 64);
  // Only wide bounds are checked at the middle of the fader: it must be clearly audible and
  // clearly quieter than full, whichever curve the fader uses.
  double const half = level(listen(1.0), kMidHz);
  EXPECT_GT(half, 0.05 * full);
  EXPECT_LT(half, 0.95 * full);
}

TEST_F(QVMixerActionsTest, KnobValuesGiveTheirDecibelsTextsAndDryWet) {
  struct Case {
    char const* knob;
    int value;
    char const* valueText;
    char const* text;
  };
  // The equaliser knobs are not symmetrical: a step to the left is 0.3 dB and a step to the right
  // 0.1 dB, so -100 reads -30.0 and 100 reads 10.0, and -5 gives -1.5. The gain knob counts tenths
  // of a decibel, 75 being 7.5 dB.
  Case const cases[] = {
      {"deck_eq_low", -100, "deck_eq_low_val", "-30.0 dB"},
      {"deck_eq_mid", 100, "deck_eq_mid_val", "10.0 dB"},
      {"deck_eq_high", -5, "deck_eq_high_val", "-1.5 dB"},
      {"deck_eq_high", 0, "deck_eq_high_val", "0.0 dB"},
      {"deck_gain", 75, "deck_gain_val", "7.5 dB"},
  };
  for (Case const& c : cases) {
    turn(c.knob, c.value);
    EXPECT_EQ(text(c.valueText), c.text) << c.knob << " at " << c.value;
  }
  EXPECT_NEAR(engine_->mixer().GetChannelGain(0), 7.5f, 0.05f);
  TQVDatabaseTrack details = engine_->deck(0).GetCurrentDetails();
  EXPECT_FLOAT_EQ(details.pgain, 0.0f) << "with no track open the knob's gain is kept nowhere";

  struct Filter {
    int value;
    float dryWet;
  };
  // The value is (knob + 64) / 127, which gives 64/127 at 0 and 1 at 63. The exception is -63,
  // which would give 1/127 but counts as fully dry like -64.
  for (Filter const f : {Filter{-64, 0.0f}, Filter{-63, 0.0f}, Filter{0, 64.0f / 127.0f}}) {
    turn("deck_cutoff_filter", f.value, 1);
    EXPECT_NEAR(engine_->deckStrip(1).GetFxDryWet(19), f.dryWet, 0.001f) << f.value;
    EXPECT_FLOAT_EQ(cutoffKnobToDryWet(f.value), f.dryWet) << f.value;
  }
  EXPECT_FLOAT_EQ(cutoffKnobToDryWet(63), 1.0f);
}

// The filter's caption says what is heard over the knob's travel (-64 to 0): OFF wherever the
// tones come through untouched, which is the right end and the last two steps to the left (both
// dry), the low-pass corner elsewhere. The caption is there at once, before the next block
// applies the setting.
TEST_F(QVMixerActionsTest, TheFilterCaptionSaysWhatIsHeardAtEveryPartOfItsTravel) {
  playTwoTones();
  std::vector<float> const open = listen(1.0);
  double const bass = level(open, kBassHz);
  double const mid = level(open, kMidHz);
  ASSERT_GT(bass, 0.1);
  ASSERT_GT(mid, 0.1);
  enum class Heard { Both, BassOnly, Neither, NotChecked };
  struct Case {
    int knob;
    char const* caption;
    Heard heard;
  };
  // The corner's place relative to the tones decides each row: 41 Hz lies below both, 139 Hz
  // between them and 19.4 kHz above both. At 854 Hz the 1 kHz tone sits just past the corner,
  // neither clearly kept nor clearly gone, so that row checks the caption only.
  Case const cases[] = {
      {-64, "OFF", Heard::Both},      {-62, "41Hz", Heard::Neither},      {-63, "OFF", Heard::Both},
      {-32, "854Hz", Heard::NotChecked}, {-50, "139Hz", Heard::BassOnly}, {0, "OFF", Heard::Both},
      {-1, "19.4kHz", Heard::Both},   {-64, "OFF", Heard::Both},
  };
  for (Case const& c : cases) {
    turn("deck_cutoff_filter", c.knob);
    EXPECT_EQ(text("deck_cutoff"), c.caption) << "at " << c.knob;
    if (c.heard == Heard::NotChecked) continue;
    listen(0.2);  // the filter settles
    std::vector<float> const heard = listen(1.0);
    // "Through" means at least nine tenths of the open level. A tone that does not come through
    // only has to fall below that; it need not be silent.
    bool const bassThrough = level(heard, kBassHz) > 0.9 * bass;
    bool const midThrough = level(heard, kMidHz) > 0.9 * mid;
    EXPECT_EQ(bassThrough, c.heard == Heard::Both || c.heard == Heard::BassOnly) << "the bass at " << c.knob;
    EXPECT_EQ(midThrough, c.heard == Heard::Both) << "the mids at " << c.knob;
  }
}

// The gain knob a track's automatic gain sets is the user's gain too, and that is what the
// track keeps: read back on the next load, it must give the same knob position, not one that
// climbs with every load.
TEST_F(QVMixerActionsTest, ATrackLoadedAgainGetsTheGainItsFirstLoadSet) {
  // A settings store private to this test. The application only borrows the pointer, so it is
  // cleared at the end, before the store goes out of scope.
  QVPreferences store(dir_.file("preferences.xml").c_str(), nullptr);
  appState().objects.preferences = &store;
  store.setValue("UseAutoGain", 1, 0, false, false);
  std::string const path = track("tone.wav", 20, [](int f) { return tone(f, kMidHz, 0.3f); });
  addRow(current_, path);
  CSoundSource& deck = engine_->deck(0);
  // One load as a user sees it: load the file, wait up to 20 seconds for the analysis, then run
  // one display tick by hand. The knob is read only after that tick.
  auto loadAndShow = [&] {
    ASSERT_TRUE(enginesounds::loadWholeTrack(deck, path));
    auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (DeckProbe(deck).analysisComplete() == 0 && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_NE(DeckProbe(deck).analysisComplete(), 0);
    Afis_TIME(0);
  };
  // Reads the gain back from the database record of the file and not from the deck, since the
  // record is what the next load starts from.
  auto storedGain = [&] {
    TQVDatabaseTrack record;
    EXPECT_TRUE(QVDatabase::getInstance()->getTrackIdOnlyIfFound(-1, QVString::fromUtf8(path), &record));
    EXPECT_TRUE(record.pgainValid);
    return record.pgain;
  };
  // Unloading does not finish with the click, so the deck's length is polled until it reaches 0,
  // for at most 10 seconds.
  auto unload = [&] {
    click("deck_unload");
    auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (deck.GetLength() != 0 && std::chrono::steady_clock::now() < end) listen(0.05);
    ASSERT_EQ(deck.GetLength(), 0);
  };

  loadAndShow();
  float const measured = storedGain();
  int const firstKnob = knob("deck_gain")->GetPos();
  // The knob shows the stored gain plus a fixed offset, in tenths of a decibel: a sum of 7.5 dB
  // puts it at 75.
  EXPECT_EQ(firstKnob, std::lrint(10.0f * (measured + kAutoGainAppliedOverStoredDb)));
  unload();
  // Unloading must take the offset off again. Rounding to whole knob steps moves the gain by at
  // most 0.05 dB, which is the tolerance used here and in the loop.
  EXPECT_NEAR(storedGain(), measured, 0.05f) << "the knob the gain set went back into the track's gain";
  // Two more rounds, because an offset left in the stored gain would add up with each load and
  // show as a knob that keeps rising.
  for (int load = 2; load <= 3; ++load) {
    loadAndShow();
    EXPECT_EQ(knob("deck_gain")->GetPos(), firstKnob) << "load " << load;
    unload();
    EXPECT_NEAR(storedGain(), measured, 0.05f) << "load " << load;
  }
  appState().objects.preferences = nullptr;
}

TEST_F(QVMixerActionsTest, MonitorButtonsAndTheCueMixKnobFollowEachOther) {
  struct Lights {
    int cueMix;
    bool a, b;
  };
  // The pairs 29/30 and 97/98 sit on either side of the two switching points: B lights from 30 up
  // and A goes dark from 98 up, so from 30 to 97 both are lit.
  for (Lights const l : {Lights{0, true, false}, Lights{29, true, false}, Lights{30, true, true},
                         Lights{97, true, true}, Lights{98, false, true}, Lights{127, false, true}}) {
    turn("cue_pfl_mix", l.cueMix);
    EXPECT_EQ(button("deck_monitor", 0)->getSwitched(), l.a) << l.cueMix;
    EXPECT_EQ(button("deck_monitor", 1)->getSwitched(), l.b) << l.cueMix;
  }

  // The middle position lights both buttons, the starting point for the three clicks. Each click
  // moves the knob, and the lights must agree with where it lands.
  turn("cue_pfl_mix", 63);
  click("deck_monitor", 0);  // both lit: A goes off, only B is heard
  EXPECT_EQ(knob("cue_pfl_mix")->GetPos(), 127);
  EXPECT_FALSE(button("deck_monitor", 0)->getSwitched());
  EXPECT_TRUE(button("deck_monitor", 1)->getSwitched());
  click("deck_monitor", 1);  // the only lit one goes off: the headphones move to A
  EXPECT_EQ(knob("cue_pfl_mix")->GetPos(), 0);
  EXPECT_TRUE(button("deck_monitor", 0)->getSwitched());
  EXPECT_FALSE(button("deck_monitor", 1)->getSwitched());
  click("deck_monitor", 1);  // both again
  EXPECT_EQ(knob("cue_pfl_mix")->GetPos(), 63);
}

TEST_F(QVMixerActionsTest, LockedCrossfadersMoveTogetherFromTheVideoKnob) {
  ASSERT_EQ(appState().settings.crossfadersLocked, 1) << "the lock starts on";
  EXPECT_TRUE(button("lock_crossfaders")->getSwitched());
  // With the lock on, turning the video knob carries both audio knobs along. The video blend is
  // the position divided by 127, about 0.787 at 100.
  turn("cf_video", 100);
  EXPECT_EQ(knob("crossfader")->GetPos(), 100);
  EXPECT_EQ(knob("cf_audio")->GetPos(), 100);
  EXPECT_NEAR(alpha_video_crossfader.load(), 100.0 / 127.0, 1e-9);

  click("lock_crossfaders");
  EXPECT_EQ(appState().settings.crossfadersLocked, 0);
  EXPECT_FALSE(button("lock_crossfaders_alt")->getSwitched()) << "the other lock button follows";
  turn("cf_video", 20);
  EXPECT_EQ(knob("crossfader")->GetPos(), 100) << "unlocked, the video knob leaves the audio alone";
  EXPECT_NEAR(alpha_video_crossfader.load(), 20.0 / 127.0, 1e-9);
  // Puts the lock back on. The setting lives in the application state and not in this fixture, and
  // the first line of this test expects it on.
  click("lock_crossfaders");
}

TEST_F(QVMixerActionsTest, CrossfadeToOneSideStartsOnlyAwayFromThatSideAndStopsOnTouch) {
  appState().automix.isMixing = 0;
  // Position 2 already counts as deck A's end, so the click must not start anything. Position 3,
  // used below, is far enough away to move.
  turn("crossfader", 2);
  click("autodj_to_left");
  EXPECT_EQ(appState().automix.isMixing, 0) << "already at deck A's side";
  if (appState().objects.preferences == nullptr) {
    // Without settings there is no fade time: the crossfade is over at once.
    turn("crossfader", 3);
    click("autodj_to_left");
    EXPECT_EQ(appState().automix.isMixing, 0);
    EXPECT_EQ(knob("crossfader")->GetPos(), 0);
  }
  // Marks a crossfade as running by hand, which spares the test from having to start a real one
  // and catch it in time.
  appState().automix.isMixing = 1;
  QVDrawNode* fader = control("crossfader");
  // The middle of the control, in the manager's coordinates, so the press is routed by position
  // like a real mouse press. Down and up at the same point make a touch without a drag.
  float const x = fader->posX + fader->width / 2;
  float const y = fader->posY + fader->height / 2;
  manager_.actionRouteMouse(kNodeButtonDown, x, y, 0, 0, 0, 0);
  manager_.actionRouteMouse(kNodeButtonUp, x, y, 0, 0, 0, 0);
  EXPECT_EQ(appState().automix.isMixing, 0) << "touching the crossfader does not stop the crossfade";
}

}  // namespace
