// Automatic mixing over the real engine on the stepped null device, with the real tick driven
// at 50 frames a second: the side list is played through both decks, each crossfade timed by
// the fade setting, and the master heard hands over from track to track without a gap.
//
// The crossfader is the skin's slider; its change handler (which moves the mixer) and its
// hand-move handler (which stops an automatic crossfade) are the mixer actions' work, put in
// here by the test. Loading the next side-list track goes straight to the engine's deck.
#include "main_dj/actions/QVAutoMix.h"
#include "main_dj/actions/QVTrackLoadingActions.h"
#include "main_dj/frame/QVAppState.h"

#include <gtest/gtest.h>
#include <wx/app.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "database/QVDatabase.h"
#include "database/QVList.h"
#include "dsp/deck/CSoundSource.h"
#include "tests/support/DeckProbe.h"
#include "dsp/mixer/CQVMixer.h"
#include "gui/QVPreferences.h"
#include "gui_nodes/QVNodeBeatDiff.h"
#include "gui_nodes/QVNodeHandler.h"
#include "gui_nodes/QVNodeManager.h"
#include "gui_nodes/QVNodeSliderKnob.h"
#include "main_dj/frame/QVAppGlobals.h"
#include "main_dj/engine/QVAudioEngine.h"
#include "main_dj/actions/QVAutoMixBeats.h"
#include "main_dj/tick/QVGuiTick.h"
#include "main_dj/engine/QVNotifications.h"
#include "main_dj/frame/QVSkinControls.h"
#include "main_dj/engine/QVDeckFrameSnapshots.h"
#include "platform/audio/null_device.h"
#include "soundio/QVAudioMultiOutput.h"
#include "tests/gui/WxAppScope.h"
#include "tests/soundio/NullDeviceFixture.h"
#include "tests/support/EngineSounds.h"
#include "tests/support/TempDir.h"

namespace {

using namespace enginesounds;

constexpr double kFrameSeconds = 0.02;  // 50 frames a second
constexpr int kMixBlockFrames = 441;
constexpr int kBlocksPerFrame = 2;      // 882 frames of audio a frame
constexpr int kTrackSeconds = 12;
constexpr float kMixToneAmplitude = 0.3f;
double const kAutoMixToneHz[3] = {330.0, 495.0, 742.5};

class QVAutoMixTest;
QVAutoMixTest* current = nullptr;

class QVAutoMixTest : public NullDeviceFixture {
 protected:
  void SetUp() override {
    auto device = stepped(kRate, kMixBlockFrames);
    device.captureFrames = 40 * kRate;
    useDevices({device});
    engine_ = std::make_unique<QVAudioEngine>(QVString::fromUtf8(dir_.path().string()), nullptr);
    testing::internal::CaptureStdout();
    engine_->output().updateAudioDevices(0, -1, kMixBlockFrames, nullptr, 0);
    testing::internal::GetCapturedStdout();
    ASSERT_NE(engine_->output().device(), nullptr);
    engine_->output().updateRoutingForOutputDeck(0, 1);
    engine_->output().updateRoutingForOutputDeck(1, 1);
    appState().objects.audioEngine = engine_.get();

    prefs_ = std::make_unique<QVPreferences>(dir_.file("preferences.xml").c_str(),
                                             [](void*, char const*, QVPreferenceType, int, float, char const*, bool,
                                                bool) {});
    appState().objects.preferences = prefs_.get();
    setPref("AutoMixOn", 1);
    setPref("AutoMixFadeTime", 50);

    guiTickState().reset();
    resetControllerNotifications();
    resetAutoMixState();
    appState().loading.playAfterLoading[0] = appState().loading.playAfterLoading[1] = 0;
    manager_.initializeAllNodes();
    setSkinNodeManager(&manager_);
    crossfader()->setMinMaxPos(0, 127, 0, false);
    crossfader()->setHandler(QVSliderSlots::kValueChanged, QVNodeHandler(&moveMixer));
    crossfader()->setHandler(QVSliderSlots::kUserChanged, QVNodeHandler(&stopAutomaticCrossfade));
    moveCrossfader(0);
    current = this;
    static QVAutoMixCalls const calls{&loadNext, &sync, &resetPitch};
    setAutoMixCalls(&calls);
  }
  void TearDown() override {
    setAutoMixCalls(nullptr);
    current = nullptr;
    setSkinNodeManager(nullptr);
    resetAutoMixState();
    appState().automix.alwaysInSync = 0;
    appState().objects.preferences = nullptr;
    appState().objects.audioEngine = nullptr;
    engine_.reset();
    NullDeviceFixture::TearDown();
  }

  // The mixer actions' crossfader handlers.
  static void moveMixer(int value, int, int, QVDrawNode*) { appState().objects.audioEngine->mixer().SetCrossfaderPosition(value); }
  static void stopAutomaticCrossfade(int, int, int, QVDrawNode*) { stopAutoMixByHand(); }

  // The loading actions' next side-list track: opened at once, or held back by the test.
  static void loadNext(int deck) {
    current->loads_.push_back(deck);
    current->loadThreads_.push_back(std::this_thread::get_id());
    if (current->sideList_.empty()) return;
    std::string const path = current->sideList_.front();
    current->sideList_.pop_front();
    if (current->holdLoads_) current->held_.push_back({deck, path});
    else current->open(deck, path);
  }
  static void sync(int deck, int master) { current->syncs_.push_back({deck, master}); }
  static void resetPitch(int deck) { current->pitchResets_.push_back(deck); }

  void open(int deck, std::string const& path) {
    QVCodecBase::OpenStruct request;
    request.path = QVString::fromUtf8(path);
    request.autoPlay = appState().loading.playAfterLoading[deck] != 0;
    ASSERT_EQ(engine_->deck(deck).OpenFileName(&request, nullptr), 1);
    appState().loading.playAfterLoading[deck] = 0;
  }
  void releaseHeldLoads() {
    for (auto const& [deck, path] : held_) open(deck, path);
    held_.clear();
  }

  void setPref(char const* name, int value) { prefs_->setValue(name, value, 0, false, false); }
  QVNodeSliderKnob* crossfader() { return skinControlAs<QVNodeSliderKnob>(GetActionIndex("crossfader")); }
  int crossfaderPos() { return crossfader()->GetPos(); }
  // Set by the application (the change handler runs, no hand move).
  void moveCrossfader(int v) { crossfader()->SetPos(v, false); }

  std::string track(int i, double bpm) {
    std::string const path = dir_.file("track" + std::to_string(i) + ".wav");
    int const beat = beatFrames(bpm);
    double const hz = kAutoMixToneHz[i];
    EXPECT_TRUE(writeWav(path, kTrackSeconds * kRate,
                         [=](int f) { return tone(f, hz, kMixToneAmplitude) + clickTrack(f, beat, 0.2f); }));
    return path;
  }

  // The stepped device is the clock: before a frame, every load it started has its whole track
  // in memory, so no deck waits for its streaming thread.
  void waitForLoads() {
    for (int d = 0; d < 2; ++d) {
      CSoundSource& deck = engine_->deck(d);
      auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      auto whole = [&] {
        if (DeckProbe(deck).loadRequested()) return false;
        int const length = deck.GetLength();
        for (int b = 0; b * CSoundSource::kBlockFrames < length; ++b)
          if (!DeckProbe(deck).isBlockPresent(b)) return false;
        return true;
      };
      while (!whole() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  // One frame: the tick, then the frame's audio.
  void frame() {
    waitForLoads();
    updatingGUICallback(kFrameSeconds);
    platform::NullAudioBackend::instance().step(kBlocksPerFrame);
  }
  // Frames without audio, for what only the tick sees.
  void ticks(int n) {
    for (int i = 0; i < n; ++i) updatingGUICallback(kFrameSeconds);
  }
  // Frames until the running crossfade ends (at most `limit`); how many it took.
  int framesUntilIdle(int limit = 1000) {
    int n = 0;
    while (appState().automix.isMixing.load() != 0 && n < limit) {
      updatingGUICallback(kFrameSeconds);
      ++n;
    }
    return n;
  }

  // A deck that holds a track of `frames` and stands at `at`, without a file.
  void standingDeck(int d, int frames, int at) {
    CSoundSource& deck = engine_->deck(d);
    DeckProbe(deck).pretendTrack(frames);
    DeckProbe(deck).setPosition(at);
  }
  void emptyDeck(int d) {
    DeckProbe(engine_->deck(d)).pretendTrack(0);
    DeckProbe(engine_->deck(d)).setPosition(0);
  }

  // Both decks play the same 120 BPM click track, deck B `beats` of a beat ahead of deck A,
  // with the beat phases the audio thread takes at the start of a block.
  void beatsApart(double beats) {
    if (clicks_.empty()) {
      clicks_ = dir_.file("clicks.wav");
      int const beat = beatFrames(120);
      ASSERT_TRUE(writeWav(clicks_, kTrackSeconds * kRate, [beat](int f) { return clickTrack(f, beat, 0.5f); }));
      for (int d = 0; d < 2; ++d) {
        ASSERT_TRUE(loadWholeTrack(engine_->deck(d), clicks_));
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (DeckProbe(engine_->deck(d)).analysisDone() == 0 && std::chrono::steady_clock::now() < deadline)
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_NE(DeckProbe(engine_->deck(d)).analysisDone(), 0);
      }
    }
    int const beat = beatFrames(120);
    engine_->deck(0).SetPositionAsync(2 * beat);
    engine_->deck(1).SetPositionAsync(2 * beat + beats * beat);
    for (int d = 0; d < 2; ++d) engine_->deck(d).PlayPause(1);
    platform::NullAudioBackend::instance().step(3);
  }
  // The tick's automatic mixing step alone, after the frame's reading of the decks.
  void autoMixStep(int& offset) {
    for (int d = 0; d < 2; ++d) takeDeckFrameSnapshot(d);
    processAutoMix(offset);
  }
  float beatDiffShown(char const* action, int deck = 0) {
    return skinControlAs<QVNodeBeatDiff>(GetActionIndex(action), deck)->shownDiff();
  }

  TempDir dir_;
  std::unique_ptr<QVAudioEngine> engine_;
  std::unique_ptr<QVPreferences> prefs_;
  QVNodeManager manager_;
  std::deque<std::string> sideList_;
  bool holdLoads_ = false;
  std::vector<std::pair<int, std::string>> held_;
  std::vector<int> loads_;
  std::vector<std::thread::id> loadThreads_;
  std::vector<std::pair<int, int>> syncs_;
  std::vector<int> pitchResets_;
  std::string clicks_;
};

}  // namespace

TEST_F(QVAutoMixTest, PlaysTheSideListThroughBothDecksWithTimedCrossfadesAndNoGap) {
  std::string const first = track(0, 120);
  sideList_ = {track(1, 125), track(2, 128)};
  // The history is written on the main thread, through the toolkit when there is a display.
  WxAppScope app;
  QVDatabase& database = *QVDatabase::getInstance();
  QVList* history = QVList::create("History", false, 202, 0);
  database.setHistoryList(history);
  for (std::string const& path : {first, sideList_[0], sideList_[1]}) database.addFileNow(QVString::fromUtf8(path), nullptr);
  CSoundSource& a = engine_->deck(0);
  CSoundSource& b = engine_->deck(1);
  ASSERT_TRUE(loadWholeTrack(a, first));
  a.PlayPause(1);
  int const length = kTrackSeconds * kRate;

  struct Fade {
    int startFrame = -1, endFrame = -1;
    long remainingAtStart = 0;
    int crossfaderAtEnd = -1;
  };
  std::vector<Fade> fades;
  int const totalFrames = 20 * 50;
  for (int f = 0; f < totalFrames; ++f) {
    bool const wasMixing = appState().automix.isMixing.load() != 0;
    int const playingDeck = crossfaderPos() < 64 ? 0 : 1;
    long const remaining = length - engine_->deck(playingDeck).GetCurrentPos();
    frame();
    bool const mixing = appState().automix.isMixing.load() != 0;
    if (!wasMixing && mixing) fades.push_back({f, -1, remaining, -1});
    if (wasMixing && !mixing) {
      fades.back().endFrame = f;
      fades.back().crossfaderAtEnd = crossfaderPos();
    }
  }

  // Two crossfades, each started on the frame the playing deck came within five seconds
  // (plus one frame) of its end, give or take the alternate frames the trigger runs on.
  ASSERT_EQ(fades.size(), 2u);
  for (Fade const& fade : fades) {
    EXPECT_LT(fade.remainingAtStart, 220501);
    EXPECT_GE(fade.remainingAtStart, 220501 - 2 * kBlocksPerFrame * kMixBlockFrames);
    EXPECT_NEAR(fade.endFrame - fade.startFrame, 250, 2);
  }
  EXPECT_FLOAT_EQ(appState().automix.step.load(), 0.508f);
  EXPECT_EQ(fades[0].crossfaderAtEnd, 127);
  EXPECT_EQ(fades[1].crossfaderAtEnd, 0);
  // B was empty and was loaded first; then each faded-out deck got the next track, and with
  // the side list empty deck B keeps its track.
  EXPECT_EQ(loads_, (std::vector<int>{1, 0, 1}));
  EXPECT_TRUE(sideList_.empty());
  EXPECT_EQ(b.GetFileName().toStdString(), dir_.file("track1.wav"));
  EXPECT_EQ(a.GetFileName().toStdString(), dir_.file("track2.wav"));
  EXPECT_NE(DeckProbe(a).state().transport.playing, 0);

  // What the master played, in tenths of a second: the loudest tone goes 1, 2, 3, and the
  // room is never silent.
  std::vector<float> const out = platform::NullAudioBackend::instance().capturedOutput();
  ASSERT_GE(out.size(), size_t(2) * totalFrames * kBlocksPerFrame * kMixBlockFrames);
  std::vector<int> order;
  double quietest = 1.0;
  long const window = kRate / 10;
  for (long from = 0; from + window <= long(out.size() / 2); from += window) {
    int loudest = 0;
    double best = 0.0;
    for (int t = 0; t < 3; ++t) {
      double const amp = toneAmplitude(out, 2, 0, from, window, kAutoMixToneHz[t]);
      if (amp > best) best = amp, loudest = t;
    }
    quietest = std::min(quietest, best);
    if (order.empty() || order.back() != loudest) order.push_back(loudest);
  }
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  EXPECT_GT(quietest, 0.1) << "a silent stretch in the master";

  if (app.started()) {
    for (int i = 0; i < 50; ++i) wxTheApp->Yield(true);
    std::vector<std::string> played;
    TQVListTrack row;
    TQVDatabaseTrack record;
    for (int i = 0; history->getRowData(i, &row); ++i)
      if (database.getTrackIdData(row.id, &record)) played.push_back(record.tag(TagFieldTypes::fnam).toStdString());
    EXPECT_EQ(played, (std::vector<std::string>{first, dir_.file("track1.wav"), dir_.file("track2.wav")}));
  }
  database.setHistoryList(nullptr);
  QVList::removeList(history);
  delete history;
}

TEST_F(QVAutoMixTest, TriggerStartsOnlyForADueDeckOnTheCrossfadersSide) {
  int const length = 180 * kRate;
  struct Case {
    char const* what;
    int deck, autoCue, limit, crossfader;
    int position;
    bool starts;
  } const cases[] = {
      {"fade + 1 frame left", 0, 0, 0, 0, length - 220501, false},
      {"fade left", 0, 0, 0, 0, length - 220500, true},
      {"auto cue: fade left", 0, 1, 0, 0, length - 220500, false},
      {"auto cue: fade - 1 frame left", 0, 1, 0, 0, length - 220499, true},
      {"limit 60 s reached", 0, 0, 2, 0, 2646000, false},
      {"limit 60 s passed", 0, 0, 2, 0, 2646001, true},
      {"deck A, crossfader in the middle", 0, 0, 0, 64, length - 1000, false},
      {"deck B, crossfader in the middle", 1, 0, 0, 64, length - 1000, true},
      {"deck B, crossfader on A's side", 1, 0, 0, 63, length - 1000, false},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    resetAutoMixState();
    setPref("UseAutoCueing", c.autoCue);
    setPref("AutoMixLimitTrack", c.limit);
    moveCrossfader(c.crossfader);
    standingDeck(c.deck, length, c.position);
    autoMixDeckTrigger(c.deck, length, c.position);
    EXPECT_EQ(appState().automix.isMixing.load() != 0, c.starts);
    if (c.starts) { EXPECT_EQ(appState().automix.aToB.load(), c.deck == 0 ? 1 : 0); }
    emptyDeck(c.deck);
  }
  // Switched off, a due deck starts nothing; a running crossfade is not started again.
  resetAutoMixState();
  moveCrossfader(0);
  standingDeck(0, length, length - 1000);
  setPref("AutoMixOn", 0);
  autoMixDeckTrigger(0, length, length - 1000);
  EXPECT_EQ(appState().automix.isMixing.load(), 0);
  emptyDeck(0);
}

TEST_F(QVAutoMixTest, CrossfadeStepsEndExactlyAtTheSideAndLoadTheFadedOutDeck) {
  struct Case {
    int fade, from;
    int frames;  // to completion at 0.02 s frames
    int end, loaded;
  } const cases[] = {
      {50, 0, 249, 127, 0},   // 0.508 a frame
      {50, 127, 249, 0, 1},
      {0, 0, 1, 127, 0},      // at once, never an endless or backwards fade
      {-50, 0, 1, 127, 0},
      {-50, 100, 1, 0, 1},
      {20, 30, 76, 127, 0},   // 1.27 a frame from 30
  };
  int const length = 60 * kRate;
  standingDeck(0, length, 0);
  standingDeck(1, length, 0);
  ticks(1);  // the frame time the crossfade's step is taken from
  for (Case const& c : cases) {
    SCOPED_TRACE(testing::Message() << "fade " << c.fade << " from " << c.from);
    setPref("AutoMixFadeTime", c.fade);
    moveCrossfader(c.from);
    loads_.clear();
    FAutoMixNext(0, 0, 0, nullptr);
    int last = c.from;
    bool monotonic = true;
    int n = 0;
    while (appState().automix.isMixing.load() != 0 && n < 1000) {
      ticks(1);
      ++n;
      int const now = crossfaderPos();
      monotonic = monotonic && (c.end > c.from ? now >= last : now <= last);
      last = now;
    }
    EXPECT_NEAR(n, c.frames, 1);
    EXPECT_TRUE(monotonic);
    EXPECT_EQ(crossfaderPos(), c.end);
    EXPECT_EQ(loads_, std::vector<int>{c.loaded});
  }
  EXPECT_TRUE(pitchResets_.empty());
  EXPECT_TRUE(syncs_.empty());
  emptyDeck(0);
  emptyDeck(1);
}

TEST_F(QVAutoMixTest, AHandMoveStopsTheCrossfadeWhereItStandsAndLoadsNothing) {
  standingDeck(0, 60 * kRate, 0);  // far from its end: no new trigger
  standingDeck(1, 60 * kRate, 0);
  ticks(1);
  FAutoMixNext(0, 0, 0, nullptr);
  ticks(100);
  int const reached = crossfaderPos();
  EXPECT_NEAR(reached, 51, 1);
  crossfader()->SetPos(reached - 10, true);  // as a drag reports it
  ticks(300);
  EXPECT_EQ(crossfaderPos(), reached - 10);
  EXPECT_EQ(appState().automix.isMixing.load(), 0);
  EXPECT_TRUE(loads_.empty());
  emptyDeck(0);
  emptyDeck(1);
}

TEST_F(QVAutoMixTest, PitchReturnsToZeroAfterACrossfadeOnlyWithBothSettingsOn) {
  standingDeck(0, 60 * kRate, 0);
  standingDeck(1, 60 * kRate, 0);
  setPref("AutoMixFadeTime", 0);
  for (int slow : {0, 1}) {
    for (int reset : {0, 1}) {
      setPref("UseSlowPitchReset", slow);
      setPref("ResetPitchAfterAutoMix", reset);
      pitchResets_.clear();
      moveCrossfader(0);
      FAutoMixNext(0, 0, 0, nullptr);
      framesUntilIdle();
      EXPECT_EQ(pitchResets_, slow && reset ? std::vector<int>{1} : std::vector<int>{}) << slow << reset;
    }
  }
  emptyDeck(0);
  emptyDeck(1);
}

TEST_F(QVAutoMixTest, AnEmptyTargetLoadedLateStillStartsPlayingAfterTheFade) {
  sideList_ = {track(1, 125)};
  ASSERT_TRUE(loadWholeTrack(engine_->deck(0), track(0, 120)));
  engine_->deck(0).PlayPause(1);
  setPref("AutoMixFadeTime", 20);
  holdLoads_ = true;
  frame();
  FAutoMixNext(0, 0, 0, nullptr);  // as the autodj_next button does
  EXPECT_EQ(loads_, std::vector<int>{1});
  int n = 0;
  while (appState().automix.isMixing.load() != 0 && n < 1000) {
    frame();
    ++n;
  }
  EXPECT_NEAR(n, 100, 2);
  EXPECT_EQ(crossfaderPos(), 127);
  EXPECT_EQ(DeckProbe(engine_->deck(1)).state().transport.playing, 0);
  frame();
  releaseHeldLoads();
  for (int i = 0; i < 10; ++i) frame();
  EXPECT_GT(engine_->deck(1).GetLength(), 0);
  EXPECT_NE(DeckProbe(engine_->deck(1)).state().transport.playing, 0) << "the faded-in deck stays silent";
  EXPECT_GT(engine_->deck(1).GetCurrentPos(), 0);
}

TEST_F(QVAutoMixTest, ADeckStillLoadingWhenItsCrossfadeEndsStartsOnceItsTrackIsOpen) {
  // Deck B closes its track into the database before it opens the next one; the database,
  // held by another thread, keeps that load in flight past the end of the crossfade.
  TQVDatabaseTrack record;
  QVDatabase::resetTrack(&record, true);
  QVCodecBase::OpenStruct request;
  request.path = QVString::fromUtf8(track(1, 125));
  CSoundSource& b = engine_->deck(1);
  ASSERT_EQ(b.OpenFileName(&request, &record), 1);
  waitForLoads();
  ASSERT_GT(b.GetLength(), 0);
  std::atomic<bool> holding{false}, release{false};
  std::thread holder([&] {
    QVDatabase::getInstance()->mergeOrAdd("/held/while/deck/b/loads.wav", [&](TQVDatabaseTrack&, bool) {
      holding = true;
      while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
  });
  while (!holding.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  request.path = QVString::fromUtf8(track(2, 128));
  ASSERT_EQ(b.OpenFileName(&request, &record), 1);  // no play-after-loading: an earlier load

  setPref("AutoMixFadeTime", 0);
  standingDeck(0, 60 * kRate, 0);
  FAutoMixNext(0, 0, 0, nullptr);
  ticks(3);
  EXPECT_EQ(appState().automix.isMixing.load(), 0);
  EXPECT_EQ(crossfaderPos(), 127);
  EXPECT_TRUE(b.isLoadPending());
  release = true;
  holder.join();
  emptyDeck(0);
  for (int i = 0; i < 5; ++i) frame();
  EXPECT_EQ(b.GetFileName().toStdString(), dir_.file("track2.wav"));
  EXPECT_NE(DeckProbe(b).state().transport.playing, 0) << "the faded-in deck stays silent";
}

TEST(QVAutoMixBeatsTest, PhaseDifferenceTakesTheNearerWayRound) {
  struct Case {
    float a, b, d;
  } const cases[] = {
      {0.7f, 0.0f, -0.3f}, {0.0f, 0.7f, 0.3f}, {0.1f, 0.9f, 0.2f},
      {0.9f, 0.1f, -0.2f}, {0.5f, 0.0f, 0.5f}, {0.3f, 0.3f, 0.0f},
  };
  for (Case const& c : cases) EXPECT_NEAR(beatPhaseDifference(c.a, c.b), c.d, 1e-6) << c.a << " " << c.b;
}

TEST_F(QVAutoMixTest, HalfABeatApartShowsAboutOneEachWayAndScratchingOrAStopShowsNothing) {
  beatsApart(0.5);
  int offset = 0;
  autoMixStep(offset);
  EXPECT_NEAR(std::fabs(beatDiffShown("deck_beatdiff", 0)), 1.0f, 0.05f);
  EXPECT_FLOAT_EQ(beatDiffShown("deck_beatdiff", 1), -beatDiffShown("deck_beatdiff", 0));
  EXPECT_FLOAT_EQ(beatDiffShown("beatdiff"), beatDiffShown("deck_beatdiff", 0));
  EXPECT_NEAR(std::abs(offset), 50, 2);

  beatsApart(0.1);  // B a tenth of a beat ahead
  autoMixStep(offset);
  EXPECT_NEAR(offset, 10, 2);
  EXPECT_NEAR(beatDiffShown("deck_beatdiff", 0), -0.2f, 0.04f);

  engine_->deck(1).PlayPause(0);
  autoMixStep(offset);
  EXPECT_EQ(offset, 0);
  EXPECT_EQ(beatDiffShown("beatdiff"), 0.0f);
}

TEST_F(QVAutoMixTest, BeatMatchingOnlyEarlyInTheCrossfadeAndWhenOutOfStep) {
  setPref("BeatMatchingWhenAutoMix", 1);
  struct Case {
    int crossfader;
    double beats;  // B ahead of A
    int setting;
    std::vector<std::pair<int, int>> syncs;
  } const cases[] = {
      {41, 0.1, 1, {{1, 0}}},  // A to B: B follows A
      {0, -0.1, 1, {{1, 0}}},
      {42, 0.1, 1, {}},        // too far into the crossfade
      {85, 0.1, 1, {{0, 1}}},  // B to A: A follows B
      {84, 0.1, 1, {}},
      {0, 0.03, 1, {}},        // within 3 hundredths: in step
      {0, 0.1, 0, {}},         // beat matching off
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(testing::Message() << "crossfader " << c.crossfader << " beats " << c.beats);
    beatsApart(c.beats);
    setPref("BeatMatchingWhenAutoMix", c.setting);
    moveCrossfader(c.crossfader);
    syncs_.clear();
    FAutoMixNext(0, 0, 0, nullptr);
    int offset = 0;
    autoMixStep(offset);
    EXPECT_EQ(syncs_, c.syncs);
    appState().automix.isMixing = 0;
  }
}

TEST_F(QVAutoMixTest, SyncLockBendsTheDeckAwayFromTheCrossfaderTowardsTheOther) {
  appState().automix.alwaysInSync = 1;
  struct Case {
    int crossfader;
    double beats;  // B ahead of A
    int pitchA, pitchB;  // sign of each deck's pitch after one bend step
  } const cases[] = {
      {0, 0.1, 0, -1},    // B ahead and not heard: slowed
      {0, -0.1, 0, 1},
      {127, 0.1, 1, 0},   // A behind and not heard: hurried
      {127, -0.1, -1, 0},
      {0, 0.02, 0, 0},    // in step: every bend released
  };
  auto sign = [](int v) { return (v > 0) - (v < 0); };
  for (Case const& c : cases) {
    SCOPED_TRACE(testing::Message() << "crossfader " << c.crossfader << " beats " << c.beats);
    beatsApart(c.beats);
    moveCrossfader(c.crossfader);
    int offset = 0;
    autoMixStep(offset);
    for (int d = 0; d < 2; ++d) engine_->deck(d).BendAndSearch_TimerFunction();
    EXPECT_EQ(sign(engine_->deck(0).GetPitch()), c.pitchA);
    EXPECT_EQ(sign(engine_->deck(1).GetPitch()), c.pitchB);
    // Back in step, the bends end and the pitch is where it was.
    beatsApart(0.0);
    autoMixStep(offset);
    EXPECT_EQ(engine_->deck(0).GetPitch(), 0);
    EXPECT_EQ(engine_->deck(1).GetPitch(), 0);
  }
}

// The crossfade on a render thread of its own, started from the main thread (the autodj_next
// button), the decks' streaming and analysis threads loading and opening the incoming track,
// and the user taking the crossfader on the main thread halfway: the crossfade stops where the
// hand put it and nothing more is loaded.
TEST_F(QVAutoMixTest, AHandMoveOnTheMainThreadStopsACrossfadeRunningOnTheRenderThread) {
  sideList_ = {track(1, 125), track(2, 128)};
  CSoundSource& a = engine_->deck(0);
  ASSERT_TRUE(loadWholeTrack(a, track(0, 120)));
  a.PlayPause(1);
  setPref("AutoMixFadeTime", 20);
  std::atomic<int> frames{0};
  std::thread render([&] {  // paced, so the hand comes well within the fade
    for (; frames.load() < 300; frames.fetch_add(1)) {
      frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  auto waitFor = [](auto const& done) {
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  waitFor([&] { return frames.load() >= 20; });
  FAutoMixNext(0, 0, 0, nullptr);
  waitFor([&] { return crossfaderPos() >= 40; });
  int const hand = crossfaderPos() - 5;
  crossfader()->SetPos(hand, true);
  render.join();
  // A frame already under way when the hand moved may take the crossfader one step on.
  EXPECT_GE(crossfaderPos(), hand);
  EXPECT_LE(crossfaderPos(), hand + 2);
  EXPECT_EQ(appState().automix.isMixing.load(), 0);
  EXPECT_EQ(loads_, std::vector<int>{1});  // the empty incoming deck, and nothing after
  EXPECT_NE(DeckProbe(engine_->deck(1)).state().transport.playing, 0);
  EXPECT_NE(DeckProbe(a).state().transport.playing, 0);
}

// The side list runs dry with deck A playing out and deck B empty: one crossfade hands over to
// the empty deck, and then neither empty deck counts as due, so the crossfader rests.
TEST_F(QVAutoMixTest, EmptyDecksAreNeverDueSoADrySideListLeavesTheCrossfaderAtRest) {
  setPref("AutoMixFadeTime", 10);
  standingDeck(0, 60 * kRate, 60 * kRate - 1000);
  emptyDeck(1);
  ticks(4);
  ASSERT_NE(appState().automix.isMixing.load(), 0);
  framesUntilIdle();
  EXPECT_EQ(crossfaderPos(), 127);
  emptyDeck(0);
  int starts = 0;
  for (int i = 0; i < 300; ++i) {
    ticks(1);
    starts += appState().automix.isMixing.load();
    if (appState().automix.isMixing.load() != 0) framesUntilIdle();
  }
  EXPECT_EQ(starts, 0);
  EXPECT_EQ(crossfaderPos(), 127);
  // With the crossfader in the middle of two empty decks nothing starts either.
  moveCrossfader(64);
  ticks(20);
  EXPECT_EQ(appState().automix.isMixing.load(), 0);
  EXPECT_EQ(crossfaderPos(), 64);
  EXPECT_EQ(loads_, (std::vector<int>{1, 0}));  // the empty target, then the deck faded out
}

// The DJ pulls the crossfader back while deck A plays out: the deck stays theirs while it is due,
// and automatic mixing takes over again once deck A is no longer due and comes due anew.
TEST_F(QVAutoMixTest, AHandMoveKeepsTheDueDeckFromStartingAnotherCrossfadeUntilItComesDueAgain) {
  int const length = 60 * kRate;
  standingDeck(0, length, length - 3 * kRate);
  standingDeck(1, length, 0);
  ticks(4);
  ASSERT_NE(appState().automix.isMixing.load(), 0);
  ticks(20);
  crossfader()->SetPos(5, true);  // as a drag reports it
  ticks(200);
  EXPECT_EQ(appState().automix.isMixing.load(), 0) << "the fade started again under the DJ's hand";
  EXPECT_EQ(crossfaderPos(), 5);
  // A jump back out of the due stretch gives the deck back to automatic mixing.
  DeckProbe(engine_->deck(0)).setPosition(kRate);
  ticks(4);
  EXPECT_EQ(appState().automix.isMixing.load(), 0);
  DeckProbe(engine_->deck(0)).setPosition(length - 3 * kRate);
  ticks(4);
  EXPECT_NE(appState().automix.isMixing.load(), 0);
  appState().automix.isMixing = 0;
  emptyDeck(0);
  emptyDeck(1);
}

// The tick runs on the render thread; the side list and the loading actions are the main
// thread's. Both loads of one automatic crossfade (the empty incoming deck, the faded-out deck
// at the end) reach the main thread.
TEST_F(QVAutoMixTest, LoadsAskedForOnTheRenderThreadRunOnTheMainThread) {
  WxAppScope app;
  if (!app.started()) GTEST_SKIP() << "needs an X server";
  setPref("AutoMixFadeTime", 5);
  standingDeck(0, 60 * kRate, 60 * kRate - 1000);
  emptyDeck(1);
  std::atomic<bool> done{false};
  std::thread render([&] {
    for (int i = 0; i < 4 && appState().automix.isMixing.load() == 0; ++i) ticks(1);
    framesUntilIdle();
    done = true;
  });
  auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while ((!done.load() || loads_.size() < 2) && std::chrono::steady_clock::now() < deadline) {
    wxTheApp->Yield(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  render.join();
  EXPECT_EQ(loads_, (std::vector<int>{1, 0}));
  for (std::thread::id id : loadThreads_) EXPECT_EQ(id, std::this_thread::get_id());
  emptyDeck(0);
}
