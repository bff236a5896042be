/*
 * Calls the GUI tick by hand with chosen frame lengths and checks what it leaves in its timers,
 * its step counter, the decks and the skin's nodes. The fixture binds a fresh node table and
 * resets the tick's shared state; a test that needs decks then makes an engine, which the tick
 * finds through the application state. Part of the tick's work is spread over a ten-step counter,
 * so several tests run frames up to a given step before they read a result.
 */
#include "main_dj/tick/QVGuiTick.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <cmath>
#include <memory>
#include <regex>
#include <thread>
#include <vector>

#include "dsp/deck/CSoundSource.h"
#include "tests/support/DeckProbe.h"
#include "common/QVParameterList.h"
#include "gui_nodes/QVNodeManager.h"
#include "gui_nodes/QVNodeSliderKnob.h"
#include "gui_nodes/QVNodeSoundDisplay.h"
#include "gui_nodes/QVNodeText.h"
#include "gui_nodes/QVNodeVUMeter.h"
#include "main_dj/frame/QVAppGlobals.h"
#include "main_dj/engine/QVAudioEngine.h"
#include "main_dj/tick/QVDisplayUpdates.h"
#include "main_dj/engine/QVNotifications.h"
#include "main_dj/frame/QVSkinControls.h"
#include "main_dj/frame/QVAppState.h"
#include "tests/support/TempDir.h"

namespace {

constexpr double kFrame = 1.0 / 60;

// The tick over a node table without a window, with or without an engine (no device).
class QVGuiTickTest : public testing::Test {
 protected:
  void SetUp() override {
    guiTickState().reset();
    resetControllerNotifications();
    resetTrackInfoPanel();
    manager_.initializeAllNodes();
    setSkinNodeManager(&manager_);
  }
  // The shared pointers are cleared before the engine and the fixture's node table are destroyed,
  // so neither is left pointing at a dead object.
  void TearDown() override {
    setSkinNodeManager(nullptr);
    appState().objects.audioEngine = nullptr;
    engine_.reset();
    guiTickState().reset();
  }
  void makeEngine() {
    engine_ = std::make_unique<QVAudioEngine>(QVString::fromUtf8(dir_.path().string()), nullptr);
    appState().objects.audioEngine = engine_.get();
  }
  // A deck that holds a track of `seconds` and stands at `at` seconds, without a file.
  CSoundSource& standingDeck(int d, int seconds, double at) {
    CSoundSource& deck = engine_->deck(d);
    DeckProbe(deck).pretendTrack(seconds * 44100);
    DeckProbe(deck).edit([&](TDeckState& s) { s.transport.position = at * 44100 + 0.5; });
    return deck;
  }
  void frames(int n, double dt = kFrame) {
    for (int i = 0; i < n; ++i) updatingGUICallback(dt);
  }
  // Runs frames until the counter holds `step`.
  void untilStep(int step) {
    // The frame runs before the comparison, so a call made while the counter already stands on the
    // step goes once round, ten frames, instead of returning at once.
    do {
      updatingGUICallback(kFrame);
    } while (guiTickState().frameCounter != step);
  }
  template <typename T>
  T* control(char const* action, int deck = 0) {
    return skinControlAs<T>(GetActionIndex(action), deck);
  }

  TempDir dir_;
  QVNodeManager manager_;
  std::unique_ptr<QVAudioEngine> engine_;
};

}  // namespace

TEST_F(QVGuiTickTest, AccumulatorsKeepTheirRemainderAndTheCounterCyclesTenSteps) {
  // 0.03 s frames: 3 frames pass 0.065 (0.025 left), 1 frame passes 0.02 (0.01 left) ...
  frames(3, 0.03);
  QVGuiTickState& s = guiTickState();
  EXPECT_NEAR(s.controllersTimer, 0.09 - 0.065, 1e-9);
  EXPECT_NEAR(s.controllersTimer2, 0.03, 1e-9);  // one controller tick a frame: 0.01, 0.02, 0.03 left
  EXPECT_NEAR(s.samplersTimer, 0.09 - 0.066, 1e-9);
  frames(52, 0.03);  // 1.65 s in all
  // The 1.55 s period passes on frame 52, at 1.56 s. Setting the timer to zero there would leave
  // 0.09 after the last three frames, not 0.10.
  EXPECT_NEAR(s.batteryTimer, 1.65 - 1.55, 1e-9);
  std::vector<int> steps;
  for (int i = 0; i < 12; ++i) {
    updatingGUICallback(kFrame);
    steps.push_back(s.frameCounter);
  }
  EXPECT_EQ(steps, (std::vector<int>{6, 7, 8, 9, 0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(QVGuiTickTest, AHeldCueOrLoopButtonClearsOnTheThirdStepSixFrameAnEarlyReleaseKeepsIt) {
  makeEngine();
  QVGuiTickState& s = guiTickState();
  for (int offset = 0; offset < 10; ++offset) {  // pressed on every step of the counter
    // A hold ends on a step-6 frame, so from the second pass on the press comes offset steps after
    // 6. With offset 3 it comes at step 9: 7 frames to the next step 6 and 20 more make 27.
    frames(offset);
    s.cuePointTimer[1][4].store(0);
    s.loopTimer[0][2].store(0);
    int held = 0;
    while (s.cuePointTimer[1][4].load() >= 0) {
      updatingGUICallback(kFrame);
      ++held;
    }
    EXPECT_GE(held, 20) << offset;
    EXPECT_LE(held, 30) << offset;
    EXPECT_EQ(s.loopTimer[0][2].load(), -1) << offset;
  }
  // A held cue clears the deck's selected cue; released after the second step-6 frame (the
  // action stores -1), nothing clears later.
  CSoundSource& deck = standingDeck(0, 60, 10);
  // Inside these lambdas s is the deck's state and hides the tick state of the same name.
  DeckProbe(deck).edit([&](TDeckState& s) {
    s.cues.selected = 2;
    s.cues.frames[2] = 5000;
  });
  s.cuePointTimer[0][2].store(0);
  frames(30);
  EXPECT_EQ(DeckProbe(deck).state().cues.frames[2], 0);
  DeckProbe(deck).edit([&](TDeckState& s) { s.cues.frames[2] = 5000; });
  // From step 5 the first and the eleventh frame are the step-6 ones: the timer goes 0, 1, 2, and
  // the release comes before the third.
  untilStep(5);
  s.cuePointTimer[0][2].store(0);
  frames(11);
  EXPECT_EQ(s.cuePointTimer[0][2].load(), 2);
  s.cuePointTimer[0][2].store(-1);
  frames(30);
  EXPECT_EQ(DeckProbe(deck).state().cues.frames[2], 5000);
  DeckProbe(deck).pretendTrack(0);
}

TEST_F(QVGuiTickTest, SteppingSearchGrowsItsJumpsUpToTwoMinutesAndStopsAtTheEnds) {
  makeEngine();
  CSoundSource& deck = standingDeck(0, 3600, 1800);
  QVGuiTickState& s = guiTickState();
  s.searchLeftDeck[0].store(1);  // as a press of the rev button starts it
  std::vector<int> jumps;
  for (int i = 0; i < 32; ++i) {
    updatingGUICallback(kFrame);
    // No device moves the deck, so each jump is measured from the same 1800 s and they do not add
    // up. Rounding drops the half frame that standingDeck adds.
    jumps.push_back(int(std::lround(1800 - DeckProbe(deck).state().transport.pendingPosition / 44100)));
  }
  std::vector<int> expected;
  for (int v = 1; v <= 20; ++v) expected.push_back(v);
  // From here a jump grows by a tenth of itself, rounded down: 20 + 2 = 22, 30 + 3 = 33, 50 + 5 =
  // 55.
  for (int v : {22, 24, 26, 28, 30, 33, 36, 39, 42, 46, 50, 55}) expected.push_back(v);
  EXPECT_EQ(jumps, expected);
  // From 55 the same growth gives 60, 66, 72, 79, 86, 94, 103 and 113, and the next would be 124,
  // so twenty frames are enough to meet the limit of 120 s.
  for (int i = 0; i < 20; ++i) updatingGUICallback(kFrame);
  EXPECT_EQ(int(std::lround(1800 - DeckProbe(deck).state().transport.pendingPosition / 44100)), 120);
  s.searchLeftDeck[0].store(-1);

  // Near the start a rev search goes to 0; near the end a fwd search to the end.
  standingDeck(1, 60, 5);
  s.searchLeftDeck[1].store(6);
  updatingGUICallback(kFrame);
  EXPECT_EQ(DeckProbe(engine_->deck(1)).state().transport.pendingPosition, 0.0);
  // Left running, the rev search would set its own target in the frame that tests the fwd one.
  s.searchLeftDeck[1].store(-1);
  standingDeck(1, 60, 58);
  s.searchRightDeck[1].store(5);
  updatingGUICallback(kFrame);
  EXPECT_EQ(DeckProbe(engine_->deck(1)).state().transport.pendingPosition, 60.0 * 44100);
}

TEST_F(QVGuiTickTest, SlowPitchResetGlidesTenUnitsAStepAndDeckBSettlesOnlyWhenDeckADidNot) {
  auto* pitchA = control<QVNodeSliderKnob>("deck_pitch", 0);
  auto* pitchB = control<QVNodeSliderKnob>("deck_pitch", 1);
  pitchA->setMinMaxPos(-1600, 1600, 35, false);
  pitchB->setMinMaxPos(-1600, 1600, -12, false);
  QVGuiTickState& s = guiTickState();
  s.slowResetPitch[0].store(1);
  s.slowResetPitch[1].store(1);
  std::vector<int> a, b;
  for (int i = 0; i < 5; ++i) {
    untilStep(2);
    a.push_back(pitchA->GetPos());
    b.push_back(pitchB->GetPos());
  }
  EXPECT_EQ(a, (std::vector<int>{25, 15, 5, 0, 0}));
  // Deck B stops at -2, less than one move from zero, and waits there while deck A is on its way.
  // It reaches 0 in the step in which deck A goes from 5 to 0.
  EXPECT_EQ(b, (std::vector<int>{-2, -2, -2, 0, 0}));
  EXPECT_EQ(s.slowResetPitch[0].load(), 0);
  EXPECT_EQ(s.slowResetPitch[1].load(), 0);
}

TEST_F(QVGuiTickTest, RecordTimeShowsMinutesWithoutWrappingAndTheClockItsTwelveHourForm) {
  // The seconds are rounded before they are split, so 59.6 gives 01:00 and not 00:60. Exactly 0
  // gives an empty text, while 0.4 already shows 00:00.
  for (auto const& [seconds, shown] : {std::pair{75.0f, "01:15"}, std::pair{3700.0f, "61:40"},
                                       std::pair{0.4f, "00:00"}, std::pair{59.6f, "01:00"}, std::pair{0.0f, ""}}) {
    EXPECT_EQ(formatRecordTime(seconds), shown) << seconds;
  }
  // The AM and PM texts depend on the locale, and some locales have none.
  setlocale(LC_TIME, "C");
  untilStep(6);
  std::string const clock = control<QVNodeText>("time")->getCaption().toStdString();
  EXPECT_TRUE(std::regex_match(clock, std::regex("(0[1-9]|1[0-2]):[0-5][0-9](AM|PM)"))) << clock;
}

TEST_F(QVGuiTickTest, TheBatteryIsReadOffTheRenderThreadAndShownOnTheNextPeriod) {
  TempDir root;
  std::filesystem::create_directories(root.file("BAT0"));
  writeFileText(root.file("BAT0/type"), "Battery\n");
  writeFileText(root.file("BAT0/capacity"), "40\n");
  setBatteryRoot(root.path().string());
  auto* meter = control<QVNodeVUMeter>("vm_battery");
  frames(1, 1.6);  // asks for a reading, shows the one it has
  auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  float shown = 0;
  // The reading arrives from another thread at no fixed time, so frames are repeated until the
  // meter shows it or two seconds have gone.
  while (std::chrono::steady_clock::now() < until) {
    frames(1, 1.6);
    shown = meter->displayedPixels() / float(meter->getMeterLength());
    if (std::fabs(shown - 0.4f) < 0.01f) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_NEAR(shown, 0.4f, 0.01f) << meter->displayedPixels() << " of " << meter->getMeterLength();
  // The root is a shared setting, and the temporary directory goes when the test returns.
  setBatteryRoot("/sys/class/power_supply");
}

TEST_F(QVGuiTickTest, CrossThreadTextsArriveWholeAndTheStartUpCheckFiresOnce) {
  std::thread writer([] {
    for (int i = 0; i < 200; ++i) setBackgroundProcessingMessage(("analysing " + std::to_string(i)).c_str());
  });
  for (int i = 0; i < 400; ++i) {
    updatingGUICallback(kFrame);
    std::string const text = control<QVNodeText>("status_background_processing")->getCaption().toStdString();
    EXPECT_TRUE(text.empty() || std::regex_match(text, std::regex("analysing [0-9]+"))) << text;
  }
  writer.join();
  updatingGUICallback(kFrame);
  EXPECT_EQ(control<QVNodeText>("status_background_processing")->getCaption().toStdString(), "analysing 199");

  QVGuiTickState& s = guiTickState();
  // 0 starts the wait and -1 marks it as done. 29 frames make 0.4814 s and two more 0.5146 s; the
  // check fires between them.
  s.addNewTracksTimer.store(0);
  frames(29, 0.0166);  // 0.48 s
  EXPECT_GT(s.addNewTracksTimer.load(), 0.4);
  frames(2, 0.0166);
  EXPECT_EQ(s.addNewTracksTimer.load(), -1);
  frames(60);
  EXPECT_EQ(s.addNewTracksTimer.load(), -1);
}

TEST_F(QVGuiTickTest, TrackMarkersTakeTheWaveformsColoursByKindOnTheirWayToThePositionSlider) {
  makeEngine();
  auto* display = control<QVNodeSoundDisplay>("sd_deck", 1);
  CQVParameterList attributes;
  attributes.Add("cuecolor", "#ff0000");
  attributes.Add("loopcolor", "#00ff00");
  // Blue is given to the cursor alone, and the markers are expected to have no blue, so the
  // cursor's colour on a marker would be noticed.
  attributes.Add("cursorcolor", "#0000ff");
  display->refreshCoordinates(&attributes);
  CSoundSource& deck = standingDeck(1, 60, 1);
  DeckProbe(deck).edit([&](TDeckState& s) {
    s.cues.frames[0] = 44100;
    s.cues.frames[3] = 3 * 44100;
    // Of the two cues set, slot 3 is the selected one, which gives it the wider pen. The slots not
    // set here give no marker.
    s.cues.selected = 3;
    s.loops.saved[1].start = 10 * 44100;
    s.loops.saved[1].end = 12 * 44100;
  });
  untilStep(6);
  std::vector<TTrackMarker> const& markers = control<QVNodeSliderKnob>("deck_pos", 1)->markers;
  struct Expected {
    int kind;
    float red, green;
    int width;
  };
  std::vector<Expected> const expected = {{TTrackMarker::kHotCue, 1, 0, 1},
                                          {TTrackMarker::kSelectedHotCue, 1, 0, 2},
                                          {TTrackMarker::kSavedLoopStart, 0, 1, 1},
                                          {TTrackMarker::kSavedLoopEnd, 0, 1, 1}};
  ASSERT_EQ(markers.size(), expected.size());
  for (size_t i = 0; i < markers.size(); ++i) {
    EXPECT_EQ(markers[i].kind, expected[i].kind) << i;
    EXPECT_EQ(markers[i].colour[0], expected[i].red) << i;
    EXPECT_EQ(markers[i].colour[1], expected[i].green) << i;
    EXPECT_EQ(markers[i].colour[2], 0.0f) << i;
    EXPECT_EQ(markers[i].penWidth, expected[i].width) << i;
  }
  DeckProbe(deck).pretendTrack(0);
}
