// Loading tracks through the deck controls: the cursor track heard in the master, the question
// before cutting off audible music (asked on the main thread even when the load comes from
// another), drops onto a deck, unloading, and the deck the samplers follow.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/utils.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "gui_nodes/QVDragDropData.h"
#include "gui/QVPreferences.h"
#include "main_dj/actions/QVPitchKeyActions.h"
#include "main_dj/frame/QVAppState.h"
#include "main_dj/QVPreferencesSystem.h"
#include "main_dj/QVStartup.h"
#include "main_dj/actions/QVTrackLoadingActions.h"
#include "main_dj/frame/QVAppGlobals.h"
#include "tests/gui/WxAppScope.h"
#include "gui/QVMainThread.h"
#include "tests/main_dj/ActionsEngineHarness.h"

namespace {

using enginesounds::tone;

// Differs from the 220 Hz of the long track, so the level at one frequency tells which of the two
// tracks is heard.
constexpr double kLoadingToneHz = 440.0;
constexpr int kLongSeconds = 240;

// Drives the deck controls of the harness against the real engine. Tests put generated tracks
// under the cursor or in the side list, click a control, wait for the deck, and then judge by
// track length, tone level and the questions the responder recorded.
class QVTrackLoadingActionsTest : public ActionsEngineHarness {
 protected:
  void SetUp() override {
    ActionsEngineHarness::SetUp();
    // A skip or a fatal failure in the base set-up returns here as an ordinary return, so it has
    // to be asked for before the views are used.
    if (IsSkipped() || HasFatalFailure()) return;
    appState().lists.lastFocusedPlaylist = view("playlist");
    // Application state outlives a test; a flag left over from an earlier one would suppress the
    // question that these tests look for.
    appState().loading.playAfterLoading[0] = appState().loading.playAfterLoading[1] = 0;
  }
  void TearDown() override {
    // Points to a view of the harness, so it is cleared before the harness is taken down.
    appState().lists.lastFocusedPlaylist = nullptr;
    ActionsEngineHarness::TearDown();
  }

  // The cursor of the current list on a new row of `path`.
  void putUnderCursor(std::string const& path) {
    // The new row is expected at the end of the list, hence the cursor on the last index.
    addRow(current_, path);
    current_->setMainCursor(current_->getCount() - 1, false, true);
  }

  // Deck A playing a four-minute track at 0:30 (or `atSeconds`).
  void playLongTrackOnA(double atSeconds = 30) {
    // The four-minute file is made once per test and kept for further calls. Its low level of 0.1
    // also sets it apart from the 0.3 of the other tones.
    if (longPath_.empty()) longPath_ = track("long.wav", kLongSeconds, [](int f) { return tone(f, 220.0, 0.1f); });
    ASSERT_TRUE(enginesounds::loadWholeTrack(engine_->deck(0), longPath_, 60));
    // The position is in frames, so 30 seconds is 30 times kRate. Some sound is then rendered
    // before the deck's state is read.
    engine_->deck(0).SetPositionAsync(atSeconds * kRate);
    engine_->deck(0).PlayPause(1);
    listen(0.1);
    ASSERT_NE(DeckProbe(engine_->deck(0)).state().transport.playing, 0);
  }

  // Two side-list rows of two and three seconds.
  void fill2() {
    // The lengths differ so that the length of the loaded deck tells which row was taken.
    addRow(side_, track("two.wav", 2, [](int f) { return tone(f, kLoadingToneHz, 0.3f); }));
    addRow(side_, track("three.wav", 3, [](int f) { return tone(f, kLoadingToneHz, 0.3f); }));
  }

  std::string longPath_;
};

TEST_F(QVTrackLoadingActionsTest, TheLoadButtonPutsTheCursorTrackOnTheDeckAndItIsHeard) {
  putUnderCursor(track("tone.wav", 10, [](int f) { return tone(f, kLoadingToneHz, 0.3f); }));
  // At 0 the crossfader is fully on deck A's side, so the master carries its tone at the full 0.3.
  turn("crossfader", 0);
  click("deck_load", 0);
  ASSERT_TRUE(waitLoaded(0)) << "deck A did not take the cursor track";
  EXPECT_EQ(engine_->deck(1).GetLength(), 0);
  engine_->deck(0).PlayPause(1);
  std::vector<float> const master = listen(1.0);
  EXPECT_NEAR(level(master, kLoadingToneHz), 0.3, 0.05) << "the master does not carry deck A's tone";
  EXPECT_TRUE(responder_.confirms.empty());

  // The samplers follow the playing deck even past the middle, and deck B when none plays.
  turn("crossfader", 64);
  EXPECT_EQ(GetMasterDeck(), &engine_->deck(0));
  // With deck A stopped and nothing else playing, the crossfader decides: 64 is just past the
  // middle, so deck B leads.
  engine_->deck(0).PlayPause(0);
  listen(0.1);
  EXPECT_EQ(GetMasterDeck(), &engine_->deck(1));
}

// A load returns the key shift to 0 as the application's doing: the warning a user's touch of
// the knob raises (without high-quality stretching) is not shown for it.
TEST_F(QVTrackLoadingActionsTest, ALoadReturnsTheKeyShiftToZeroWithoutTheWarningAUserTouchGets) {
  // The warning is shown once and then remembered here, so the flag must start out false for a
  // missing message to mean anything.
  appState().settings.hqTimepitchWarningDisplayed = false;
  // Set this way, the knob moves the engine's key shift without raising the warning; turn()
  // further down stands for the user's touch.
  knob("deck_pitch_key", 0)->SetPos(8, false);
  ASSERT_NE(engine_->deck(0).GetPitchKey(), 0);
  putUnderCursor(track("tone.wav", 5, [](int f) { return tone(f, kLoadingToneHz, 0.3f); }));
  click("deck_load", 0);
  ASSERT_TRUE(waitLoaded(0));
  EXPECT_EQ(knob("deck_pitch_key", 0)->GetPos(), 0);
  EXPECT_EQ(engine_->deck(0).GetPitchKey(), 0);
  // The message after << is evaluated only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(responder_.messages.empty()) << responder_.messages.front();
  EXPECT_FALSE(appState().settings.hqTimepitchWarningDisplayed.load());
  // The counter-check: the same knob does raise the warning when the user turns it, so the silence
  // during the load was not due to a warning that cannot appear.
  turn("deck_pitch_key", 4, 0);
  EXPECT_EQ(responder_.messages.size(), 1u) << "the user's own touch is warned";
  appState().settings.hqTimepitchWarningDisplayed = false;
}

TEST_F(QVTrackLoadingActionsTest, WithNoCursorRowTheFirstSideListTrackLoadsAndWithNeitherNothing) {
  // Both lists are empty at this point, so the click has nothing to load; the same click succeeds
  // once the side list has a row.
  click("deck_load", 1);
  listen(0.1);
  EXPECT_EQ(engine_->deck(1).GetLength(), 0);
  addRow(side_, track("side.wav", 5, [](int f) { return tone(f, kLoadingToneHz, 0.3f); }));
  click("deck_load", 1);
  EXPECT_TRUE(waitLoaded(1));
}

// The side that is heard is the mixer's: a knob that shows another place (held by the hand
// while the mixer moved, or a skin that draws it elsewhere) does not decide which load asks or
// which deck the samplers follow.
TEST_F(QVTrackLoadingActionsTest, TheAudibleSideIsTheMixersWhereverTheKnobStands) {
  turn("crossfader", 0);
  // Moves the mixer past the knob, which stays at 0. The two now disagree: by the knob deck A is
  // heard, by the mixer deck B is.
  engine_->mixer().SetCrossfaderPosition(120);
  ASSERT_EQ(knob("crossfader")->GetPos(), 0);
  EXPECT_FALSE(deckIsOnAudibleSide(0));
  EXPECT_TRUE(deckIsOnAudibleSide(1));
  EXPECT_EQ(GetMasterDeck(), &engine_->deck(1)) << "with neither playing, the deck heard leads";

  playLongTrackOnA();
  putUnderCursor(track("next.wav", 5, [](int f) { return tone(f, kLoadingToneHz, 0.3f); }));
  // Deck A is playing with minutes left, so a load that went by the knob's 0 would ask here.
  click("deck_load", 0);
  EXPECT_TRUE(responder_.confirms.empty()) << "deck A is not heard at 120 whatever the knob shows";
  EXPECT_TRUE(waitLoaded(0));
}

TEST_F(QVTrackLoadingActionsTest, ALoadAsksOnlyWhenItWouldCutOffMusicThatIsHeard) {
  struct Side {
    int deck, crossfader;
    bool audible;
  };
  // The limits lie one step apart from being mirror images: on the scale of 0 to 127, 111 mirrors
  // to 16, yet deck A is still heard at 111 while deck B is not heard at 16 and starts at 17.
  for (Side const s : {Side{0, 111, true}, Side{0, 112, false}, Side{1, 16, false}, Side{1, 17, true},
                       Side{1, 10, false}}) {
    turn("crossfader", s.crossfader);
    EXPECT_EQ(deckIsOnAudibleSide(s.deck), s.audible) << "deck " << s.deck << " at " << s.crossfader;
  }

  playLongTrackOnA();
  putUnderCursor(track("next.wav", 5, [](int f) { return tone(f, kLoadingToneHz, 0.3f); }));
  // A refusing responder makes the two loads tell different stories: the first must stop at the
  // answer, and the second can succeed only if it does not ask.
  responder_.answer = false;
  turn("crossfader", 100);
  click("deck_load", 0);
  ASSERT_EQ(responder_.confirms.size(), 1u) << "deck A is heard at 100: the load must ask";
  listen(0.2);
  EXPECT_EQ(engine_->deck(0).GetLength(), kLongSeconds * kRate) << "a refused load went through";

  turn("crossfader", 120);
  click("deck_load", 0);
  // The count is still the one question from before, and the load goes through although the answer
  // is still no.
  EXPECT_EQ(responder_.confirms.size(), 1u) << "deck A is not heard at 120";
  ASSERT_TRUE(waitLoaded(0));
  EXPECT_EQ(engine_->deck(0).GetLength(), 5 * kRate);
}

TEST_F(QVTrackLoadingActionsTest, TheLastTwoSecondsNeverAsk) {
  // Starts at 238.5 of 240 seconds, leaving 1.5 seconds less the short stretch the helper renders.
  // With the crossfader at 0 the deck is fully heard, so only the little time left can explain the
  // missing question.
  playLongTrackOnA(kLongSeconds - 1.5);
  putUnderCursor(track("next.wav", 5, [](int f) { return tone(f, kLoadingToneHz, 0.3f); }));
  turn("crossfader", 0);
  click("deck_load", 0);
  EXPECT_TRUE(responder_.confirms.empty());
  ASSERT_TRUE(waitLoaded(0));
}

TEST_F(QVTrackLoadingActionsTest, PlayAfterLoadingNeverAsksAndIsUsedUp) {
  playLongTrackOnA();
  std::string const next = track("next.wav", 5, [](int f) { return tone(f, kLoadingToneHz, 0.3f); });
  turn("crossfader", 0);
  // The deck is playing and heard, a state in which a load would otherwise ask; the flag both
  // skips the question and starts the new track.
  appState().loading.playAfterLoading[0] = 1;
  EXPECT_TRUE(FDeck_LoadFile(QVString::fromUtf8(next), QVString(), nullptr, 0));
  EXPECT_TRUE(responder_.confirms.empty());
  EXPECT_EQ(appState().loading.playAfterLoading[0], 0) << "the accepted load uses up the flag";
  ASSERT_TRUE(waitLoaded(0));
  // The test does not press play on the new track, and 440 Hz cannot come from the old one, so
  // this level shows that the load itself started it.
  EXPECT_NEAR(level(listen(1.0), kLoadingToneHz), 0.3, 0.05) << "the new track does not start playing";
}

TEST_F(QVTrackLoadingActionsTest, UnloadingAHeardDeckAsksAndThenEmptiesIt) {
  playLongTrackOnA();
  turn("crossfader", 0);
  responder_.answer = true;
  click("deck_unload", 0);
  EXPECT_EQ(responder_.confirms.size(), 1u);
  // Unloading is not finished when the click returns, so sound is rendered in small steps until
  // the deck is empty. The ten-second limit keeps a failed unload from hanging the test.
  auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (engine_->deck(0).GetLength() != 0 && std::chrono::steady_clock::now() < end) listen(0.05);
  EXPECT_EQ(engine_->deck(0).GetLength(), 0);
  EXPECT_LT(level(listen(0.5), 220.0), 0.001);
}

TEST_F(QVTrackLoadingActionsTest, OnlyTrackDropsFromOurViewsLoadADeck) {
  std::string const path = track("dropped.wav", 5, [](int f) { return tone(f, kLoadingToneHz, 0.3f); });
  addRow(current_, path);
  TQVListTrack row;
  // Drops name a track by its database id, so the row's id is read back from the list.
  ASSERT_TRUE(current_->getRowData(0, &row));
  QVDrawNode* target = control("deck_songname", 1);
  ASSERT_NE(target->getDropCallbackUser(), nullptr);

  TQVDragDropData other;
  std::strncpy(other.kind, "files", sizeof other.kind);
  // The id is a valid one on purpose: the drop can then be refused only for its kind.
  other.trackId = row.id;
  EXPECT_FALSE(target->getDropCallbackUser()(target, &other, 0, 0, false));

  TQVDragDropData track;
  std::strncpy(track.kind, "trackid", sizeof track.kind);
  track.trackId = row.id;
  // The last argument marks a query, asked while the drag is still under way: it answers whether
  // the drop would be taken, without loading.
  EXPECT_TRUE(target->getDropCallbackUser()(target, &track, 0, 0, true));
  listen(0.1);
  EXPECT_EQ(engine_->deck(1).GetLength(), 0) << "a query loads nothing";

  TQVDragDropData unknown = track;
  // The right kind with an id the database does not hold: the kind alone is not enough to be
  // accepted.
  unknown.trackId = 987654;
  EXPECT_FALSE(target->getDropCallbackUser()(target, &unknown, 0, 0, false));

  EXPECT_TRUE(target->getDropCallbackUser()(target, &track, 0, 0, false));
  EXPECT_TRUE(waitLoaded(1)) << "the dropped track is not on deck B";
}

// A settings store of the test's own, set as the process-wide one while it lives.
class ScopedPreferences {
 public:
  explicit ScopedPreferences(std::string const& path) : store_(path.c_str(), nullptr) { appState().objects.preferences = &store_; }
  // The pointer is cleared in the destructor body, which runs before store_ is destroyed, so the
  // application does not keep a pointer to a dead store.
  ~ScopedPreferences() { appState().objects.preferences = nullptr; }
  void set(char const* key, int value) { store_.setValue(key, value, 0, false, false); }

 private:
  QVPreferences store_;
};

TEST_F(QVTrackLoadingActionsTest, CrossfadingToAnEmptyDeckLoadsTheNextSideListTrackAndRemovesItsRow) {
  ScopedPreferences settings(dir_.file("preferences.xml"));
  fill2();
  turn("crossfader", 0);
  click("autodj_to_right");
  ASSERT_TRUE(waitLoaded(1)) << "deck B did not get the first side-list track";
  // Two seconds is the first row of the side list, and the count of one below shows that the row
  // went with it.
  EXPECT_EQ(engine_->deck(1).GetLength(), 2 * kRate);
  ASSERT_EQ(side_->getCount(), 1);

  // With "Random" on, a list of one row always gives that row.
  settings.set("Random", 1);
  // The crossfade ended on deck B's side, where unloading a playing deck would ask first; stopping
  // it keeps the question out of this test.
  engine_->deck(1).PlayPause(0);
  click("deck_unload", 1);
  auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (engine_->deck(1).GetLength() != 0 && std::chrono::steady_clock::now() < end) listen(0.05);
  EXPECT_EQ(knob("crossfader")->GetPos(), 127) << "without a fade time the crossfade ends at once";
  // Starts the second crossfade from deck A's side again, now with deck B empty and the
  // three-second track as the one row left.
  turn("crossfader", 0);
  click("autodj_to_right");
  ASSERT_TRUE(waitLoaded(1));
  EXPECT_EQ(engine_->deck(1).GetLength(), 3 * kRate);
  EXPECT_EQ(side_->getCount(), 0);
}

TEST_F(QVTrackLoadingActionsTest, TheNextSingerNeedsASideListAndPlaysOnDeckA) {
  click("load_next_singer");
  EXPECT_EQ(responder_.messages, (std::vector<std::string>{"Please put some tracks in the sidelist"}));
  addRow(side_, track("singer.wav", 5, [](int f) { return tone(f, kLoadingToneHz, 0.3f); }));
  turn("crossfader", 0);
  click("load_next_singer");
  ASSERT_TRUE(waitLoaded(0));
  EXPECT_EQ(side_->getCount(), 0);
  // No play control is touched here, so the tone can be heard only if the load started the deck.
  EXPECT_NEAR(level(listen(1.0), kLoadingToneHz), 0.3, 0.05) << "the singer's track does not start by itself";
}

TEST_F(QVTrackLoadingActionsTest, VideosAreLinkedInTurnOnlyToAudioTracksWithoutALink) {
  ScopedPreferences settings(dir_.file("preferences.xml"));
  settings.set("LinkVideoEnabled", 1);
  setLinkVideoFiles({QVString("v1.mp4"), QVString("v2.mp4"), QVString("v3.mp4")});
  appState().lists.linkVideoFilesCursorPos = 0;
  TQVDatabaseTrack audio;
  audio.mediatype = 0;
  TQVDatabaseTrack karaoke;
  karaoke.mediatype = 2;
  struct Case {
    TQVDatabaseTrack const* record;
    char const* linkedBefore;
    char const* linkedAfter;
  };
  // The cases share one cursor and depend on their order. A missing record counts as audio and
  // takes v2; the karaoke track and the track with its own link use up no turn, so the next audio
  // track gets v3 and the one after wraps round to v1.
  Case const cases[] = {
      {&audio, "", "v1.mp4"},       {nullptr, "", "v2.mp4"},   {&karaoke, "", ""},
      {&audio, "own.mp4", "own.mp4"}, {&audio, "", "v3.mp4"}, {&audio, "", "v1.mp4"},
  };
  for (Case const& c : cases) {
    QVString linked = QVString::fromUtf8(c.linkedBefore);
    linkVideoIfNeeded(QVString("track.wav"), linked, c.record);
    EXPECT_EQ(linked.toStdString(), c.linkedAfter);
  }
  settings.set("LinkVideoEnabled", 0);
  QVString linked;
  linkVideoIfNeeded(QVString("track.wav"), linked, &audio);
  EXPECT_TRUE(linked.isEmpty());
  // The list of files is process-wide, so it is emptied for the tests that follow.
  setLinkVideoFiles({});
}

// Automatic mixing links videos on the render thread while the preferences replace the list on
// the main thread: each link comes whole from one list or the other.
TEST_F(QVTrackLoadingActionsTest, VideosAreLinkedWhileTheListIsReplaced) {
  ScopedPreferences settings(dir_.file("preferences.xml"));
  settings.set("LinkVideoEnabled", 1);
  std::vector<QVString> const shortList = {QVString("s1.mp4")};
  std::vector<QVString> const longList = {QVString("l1.mp4"), QVString("l2.mp4"), QVString("l3.mp4")};
  // Set before the thread starts, so there is no moment with an empty list; an empty name
  // therefore counts as a stray like a torn one.
  setLinkVideoFiles(longList);
  std::atomic<bool> stop{false};
  std::atomic<int> linked{0};
  std::atomic<int> strays{0};
  std::thread automix([&] {
    TQVDatabaseTrack audio;
    audio.mediatype = 0;
    while (!stop.load()) {
      QVString name;
      linkVideoIfNeeded(QVString("track.wav"), name, &audio);
      std::string const text = name.toStdString();
      bool const known = text == "s1.mp4" || text == "l1.mp4" || text == "l2.mp4" || text == "l3.mp4";
      ++(known ? linked : strays);
    }
  });
  // Goes on past 2000 replacements until at least one link was made, since a thread that had not
  // run yet would leave nothing to check.
  for (int i = 0; i < 2000 || linked.load() == 0; ++i) setLinkVideoFiles(i % 2 == 0 ? shortList : longList);
  stop = true;
  automix.join();
  EXPECT_EQ(strays.load(), 0);
  setLinkVideoFiles({});
}

// Random links are drawn on the render thread (automatic mixing) and the main thread (loads) at
// once: every draw is a file of the list, and each thread reaches every file.
TEST_F(QVTrackLoadingActionsTest, RandomLinksOnTwoThreadsComeFromTheWholeList) {
  ScopedPreferences settings(dir_.file("preferences.xml"));
  settings.set("LinkVideoEnabled", 1);
  settings.set("LinkVideoRandom", 1);
  setLinkVideoFiles({QVString("v1.mp4"), QVString("v2.mp4"), QVString("v3.mp4")});
  auto const draw = [](std::set<std::string>& seen) {
    TQVDatabaseTrack audio;
    audio.mediatype = 0;
    // With three files drawn evenly, the chance that 500 draws miss a given one is (2/3) to the
    // power 500, practically zero, so a missing name points to the drawing and not to bad luck.
    for (int i = 0; i < 500; ++i) {
      QVString name;
      linkVideoIfNeeded(QVString("track.wav"), name, &audio);
      seen.insert(name.toStdString());
    }
  };
  std::set<std::string> onRender;
  std::set<std::string> onMain;
  // Each thread fills a set of its own, so the threads meet only inside linkVideoIfNeeded(); the
  // render set is read after the join.
  std::thread render([&] { draw(onRender); });
  draw(onMain);
  render.join();
  std::set<std::string> const all = {"v1.mp4", "v2.mp4", "v3.mp4"};
  EXPECT_EQ(onRender, all);
  EXPECT_EQ(onMain, all);
  setLinkVideoFiles({});
}

// Adds a running toolkit application to the fixture, which the question needs in order to travel
// from another thread to the main thread's event queue.
class QVTrackLoadingActionsThreadTest : public QVTrackLoadingActionsTest {
 protected:
  void SetUp() override {
    if (!app_.started()) GTEST_SKIP() << "no X server (run under xvfb-run)";
    QVTrackLoadingActionsTest::SetUp();
  }
  WxAppScope app_;
};

TEST_F(QVTrackLoadingActionsThreadTest, ALoadFromAnotherThreadAsksOnTheMainThread) {
  ASSERT_TRUE(isMainThread());
  playLongTrackOnA();
  turn("crossfader", 100);
  std::string const next = track("next.wav", 5, [](int f) { return tone(f, kLoadingToneHz, 0.3f); });
  std::thread automix([&] { FDeck_LoadFile(QVString::fromUtf8(next), QVString(), nullptr, 0); });
  // The join must return although the main thread handles no events meanwhile, so the load may not
  // wait for the answer; it leaves the question queued.
  automix.join();
  EXPECT_TRUE(responder_.confirms.empty()) << "the question was asked off the main thread";
  auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (responder_.confirms.empty() && std::chrono::steady_clock::now() < end) {
    // Runs the queued question on this thread. The loop ends with the first question or after five
    // seconds, so a lost one fails the check below instead of hanging.
    wxYield();
    wxMilliSleep(5);
  }
  ASSERT_EQ(responder_.confirms.size(), 1u);
  EXPECT_EQ(responder_.confirmThread, std::this_thread::get_id());
  // The load is carried out after the question is answered, although the thread that asked for it
  // has already ended.
  EXPECT_TRUE(waitLoaded(0));
  EXPECT_EQ(engine_->deck(0).GetLength(), 5 * kRate);
}

}  // namespace
