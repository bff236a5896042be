/*
 * Runs the periodic display updates by hand and checks what they leave in the skin's nodes and in
 * the controller notifications. The deck tests write status codes, positions and track details
 * through a probe, call the time update for one deck, then read captions and knob positions back.
 * The track panel tests put a real list and view behind the focus pointer and let the main
 * thread's event loop run between two updates. The fixtures install their node manager, and the
 * deck fixture its engine, in global state, so teardown has to clear those pointers before the
 * objects go.
 */
#include "main_dj/tick/QVDisplayUpdates.h"
#include "main_dj/actions/QVMixerActions.h"

#include <gtest/gtest.h>
#include <wx/app.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "actions_dj/Translations.h"
#include "database/QVDatabase.h"
#include "database/QVList.h"
#include "database/TQVDatabaseTrack.h"
#include "dsp/deck/CSoundSource.h"
#include "gui/QVPreferences.h"
#include "gui_nodes/QVNodeManager.h"
#include "gui_nodes/QVNodePlaylist.h"
#include "gui_nodes/QVNodeSliderKnob.h"
#include "gui_nodes/QVNodeText.h"
#include "gui_nodes/QVTrackPanelTexts.h"
#include "main_dj/frame/QVAppGlobals.h"
#include "main_dj/engine/QVAudioEngine.h"
#include "main_dj/tick/QVGuiTick.h"
#include "main_dj/engine/QVNotifications.h"
#include "main_dj/frame/QVSkinControls.h"
#include "main_dj/frame/QVAppState.h"
#include "main_dj/QVStartup.h"
#include "tests/gui/WxAppScope.h"
#include "tests/support/DeckProbe.h"
#include "tests/support/EngineSounds.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestPaths.h"

TEST(QVDisplayUpdatesTest, DbToCharRoundsToTenthsKeepsTheSignBelowAHundredthAndFloorsAtMinus38) {
  struct Case {
    float db;
    char const* text;
  };
  // The pairs sit on either side of a boundary: -0.04 keeps its sign as -0.0 while -0.004 loses
  // it, and -37.9 is still a number while -38.0 is already the floor. 3.25 is exact in binary and
  // lies halfway between two tenths; it is expected to go to the even one, 3.2.
  for (Case const& c : {Case{-0.06f, "-0.1 dB"}, Case{-0.04f, "-0.0 dB"}, Case{-0.004f, "0.0 dB"},
                        Case{10.0f, "10.0 dB"}, Case{3.25f, "3.2 dB"}, Case{-12.34f, "-12.3 dB"},
                        Case{-37.9f, "-37.9 dB"}, Case{-38.0f, "- oo"}, Case{-40.0f, "- oo"}}) {
    // Filled beforehand so that a call that writes nothing fails the comparison.
    char out[16] = "untouched";
    dB_to_char(c.db, out);
    EXPECT_STREQ(out, c.text) << c.db;
  }
  dB_to_char(1.0f, nullptr);  // nothing to write into
}

namespace {

// A deck of the engine (no device, no file) whose status codes and times the test writes.
class QVDisplayUpdatesDeckTest : public testing::Test {
 protected:
  // The nodes are created before the manager is made global, since the updates look their controls
  // up through it. Tick state and notifications are process-wide and are reset here, so that
  // values from an earlier test can't satisfy or break a check.
  void SetUp() override {
    ASSERT_TRUE(LoadLanguage((testpaths::dataDir() + "/../../resources/languages/english.xml").c_str()));
    manager_.initializeAllNodes();
    setSkinNodeManager(&manager_);
    engine_ = std::make_unique<QVAudioEngine>(QVString::fromUtf8(dir_.path().string()), nullptr);
    appState().objects.audioEngine = engine_.get();
    guiTickState().reset();
    resetControllerNotifications();
  }
  void TearDown() override {
    // The global pointer is cleared before the engine is destroyed, so nothing can reach a dead
    // engine through it.
    appState().objects.audioEngine = nullptr;
    engine_.reset();
    setSkinNodeManager(nullptr);
    appState().settings.elapsedTimeDisplaysRemain = 0;
    guiTickState().reset();
  }
  std::string text(char const* action, int deck) {
    return skinControlAs<QVNodeText>(GetActionIndex(action), deck)->getCaption().toStdString();
  }
  int justLoaded(int deck) {
    TQVNotificationValue v;
    // The decks' entries are adjacent, deck 0 at 112 and deck 1 at 113, so this index depends on
    // the order of the notification table.
    getCtrlNotifValue(112 + deck, v);
    return v.value;
  }

  TempDir dir_;
  QVNodeManager manager_;
  std::unique_ptr<QVAudioEngine> engine_;
};

}  // namespace

TEST_F(QVDisplayUpdatesDeckTest, StatusCodesFillTheDeckTextsOnceAndRaiseJustLoaded) {
  CSoundSource& deck = engine_->deck(1);
  std::string const notLoaded = getTextName(GetTextIndex("txt_file_not_loaded")).toStdString();
  ASSERT_FALSE(notLoaded.empty());

  // The update takes the stored error text as it shows it. The first code 4 therefore displays
  // this message, and the second, with no text stored, falls back to the translated "not loaded"
  // text.
  DeckProbe(deck).setLoadError("service refused the track");
  DeckProbe(deck).setStatusCode(4);
  Afis_TIME(1);
  EXPECT_EQ(text("deck_songname", 1), "service refused the track");
  EXPECT_EQ(text("deck_titlename", 1), "service refused the track");
  EXPECT_TRUE(deck.takeLoadError().isEmpty());
  EXPECT_EQ(DeckProbe(deck).statusCode(), 0);
  EXPECT_EQ(justLoaded(1), 4);
  DeckProbe(deck).setStatusCode(4);
  Afis_TIME(1);
  EXPECT_EQ(text("deck_songname", 1), notLoaded);

  // The progress is a fraction shown as a rounded percentage: 0.456 becomes 46%, where cutting off
  // would give 45%.
  DeckProbe(deck).setStreamProgress(0.456f);
  DeckProbe(deck).setStatusCode(8192);
  Afis_TIME(1);
  std::string const loading = getTextName(GetTextIndex("txt_loading1")).toStdString();
  EXPECT_EQ(text("deck_songname", 1), loading + " 46%");

  auto* slider = skinControlAs<QVNodeSliderKnob>(GetActionIndex("deck_pos"), 1);
  // The overview is filled first so that the check after code 1 shows it was emptied, not that it
  // had never been set.
  float const peaks[3] = {0.1f, 0.5f, 0.2f};
  slider->updateData(peaks, 3);
  DeckProbe(deck).setStatusCode(1);
  Afis_TIME(1);
  EXPECT_TRUE(slider->overview.empty());

  // Deck A is untouched by deck B's codes.
  EXPECT_EQ(text("deck_songname", 0), "");
  EXPECT_EQ(justLoaded(0), 0);
}

TEST_F(QVDisplayUpdatesDeckTest, TimesSwapWithTheSettingAndEachDeckHasItsOwnSteps) {
  CSoundSource& deck = engine_->deck(0);
  DeckProbe(deck).pretendTrack(100 * 44100);
  // 75 s into a 100 s track, which leaves 25 s. The setting swaps the two texts between the fields
  // and changes neither value.
  DeckProbe(deck).setPosition(75 * 44100 + 0.5);
  guiTickState().frameCounter = 0;
  Afis_TIME(0);
  EXPECT_EQ(text("deck_elapsed", 0), "01:15.0");
  EXPECT_EQ(text("deck_remained", 0), "00:25.0");
  appState().settings.elapsedTimeDisplaysRemain = 1;
  Afis_TIME(0);
  EXPECT_EQ(text("deck_elapsed", 0), "00:25.0");
  EXPECT_EQ(text("deck_remained", 0), "01:15.0");

  // The position slider moves for deck A on steps 0 and 5 only.
  auto* slider = skinControlAs<QVNodeSliderKnob>(GetActionIndex("deck_pos"), 0);
  // The slider counts hundreds of frames, so 100 s x 44100 / 100 gives the range 100 x 441, and 75
  // s lands on 75 x 441 = 33075.
  slider->setMinMaxPos(0, 100 * 441, 0, false);
  std::vector<int> moved;
  for (int step = 0; step < 10; ++step) {
    // Put back to 0 before each step, so any other position afterwards means that this very step
    // moved it.
    slider->SetPos(0, false);
    guiTickState().frameCounter = step;
    Afis_TIME(0);
    if (slider->GetPos() != 0) moved.push_back(step);
  }
  EXPECT_EQ(moved, (std::vector<int>{0, 5}));
  EXPECT_EQ(slider->GetPos(), 0);
  guiTickState().frameCounter = 5;
  Afis_TIME(0);
  EXPECT_EQ(slider->GetPos(), 75 * 441);
  DeckProbe(deck).pretendTrack(0);
}

// An opened track's gain and equaliser reach the deck's knobs only with their preferences;
// the cut side of the equaliser is stored at a third; the texts go to the notifications.
TEST_F(QVDisplayUpdatesDeckTest, AnOpenedTrackSetsGainAndEqualiserFromItsRecordWhenAskedTo) {
  std::string const path = dir_.file("t.wav");
  ASSERT_TRUE(enginesounds::writeWav(path, 2 * 44100, [](int f) { return enginesounds::tone(f, 440, 0.1f); }));
  CSoundSource& deck = engine_->deck(0);
  QVCodecBase::OpenStruct request;
  request.path = QVString::fromUtf8(path);
  TQVDatabaseTrack record;
  record.tags[static_cast<int>(TagFieldTypes::arti)] = "An Artist";
  ASSERT_EQ(deck.OpenFileName(&request, &record), 1);
  auto waitForAnalysis = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Waits for the analysis and for a known length, at most 20 seconds. The details are edited only
  // after this wait, so the test's values are in place when code 2 is handled.
  while ((DeckProbe(deck).analysisDone() == 0 || deck.GetLength() < 1) &&
         std::chrono::steady_clock::now() < waitForAnalysis) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  DeckProbe(deck).editDetails([](TQVDatabaseTrack& details) {
    details.pgain = -3.2f;
    details.pgainValid = true;
    details.eql = -6.0f;
    details.eqm = 4.56f;
    details.eqh = -1.0f;
  });
  auto knob = [](char const* action) {
    return skinControlAs<QVNodeSliderKnob>(GetActionIndex(action), 0);
  };
  for (char const* action : {"deck_gain", "deck_eq_low", "deck_eq_mid", "deck_eq_high"}) {
    // 7 marks a knob nobody has moved: it differs from each expected result, and the range is wide
    // enough that none of them is clipped.
    knob(action)->setMinMaxPos(-120, 120, 7, false);
  }
  TempDir prefsDir;
  QVPreferences store(prefsDir.file("prefs.xml").c_str(), nullptr);
  QVPreferences* const saved = appState().objects.preferences;
  appState().objects.preferences = &store;
  // Off has to come first: once the preferences are on the knobs have moved, and the 7 that proves
  // they were left alone would be gone.
  for (int on : {0, 1}) {
    store.setValue("UseAutoGain", on, 0, false, false);
    store.setValue("RememberSongEq", on, 0, false, false);
    DeckProbe(deck).setStatusCode(2);
    Afis_TIME(0);
    int const untouched = 7;
    EXPECT_EQ(knob("deck_gain")->GetPos(), on ? 53 : untouched);  // 10 x (-3.2 + 7.5 + 1)
    // Knob steps are tenths of a dB, cut toward zero. Low is -6.0 x 10 / 3 = -20, mid is 4.56 x 10
    // = 45.6 and gives 45, high is -1.0 x 10 / 3 = -3.33 and gives -3.
    EXPECT_EQ(knob("deck_eq_low")->GetPos(), on ? -20 : untouched);
    EXPECT_EQ(knob("deck_eq_mid")->GetPos(), on ? 45 : untouched);
    EXPECT_EQ(knob("deck_eq_high")->GetPos(), on ? -3 : untouched);
  }
  // The store is local to this test, so the global pointer must be restored before it goes out of
  // scope.
  appState().objects.preferences = saved;
  TQVNotificationValue artist;
  getCtrlNotifValue(92, artist);  // "artist", deck 0
  EXPECT_STREQ(artist.text, "An Artist");
  EXPECT_EQ(text("deck_artistname", 0), "An Artist");
}

namespace {

// The track panel over a real list and list view; the row is read on the main thread.
class QVTrackPanelTest : public testing::Test {
 protected:
  void SetUp() override {
    // A skip leaves SetUp here, but TearDown still runs, which is why it checks list_ for null.
    if (!app_.started()) GTEST_SKIP() << "no X server (run under xvfb-run)";
    manager_.initializeAllNodes();
    setSkinNodeManager(&manager_);
    resetTrackInfoPanel();
    list_ = QVList::create("panel test", false, 0, 0);
    for (int i = 0; i < 3; ++i) {
      TQVDatabaseTrack t;
      t.tag(TagFieldTypes::fnam) = QVString::fromUtf8("/nowhere/panel-test-" + std::to_string(i) + ".mp3");
      t.tag(TagFieldTypes::arti) = QVString::fromUtf8("Artist " + std::to_string(i));
      // Artist and rating both follow the row index, so each caption tells which row was read.
      t.rating = float(i);
      TQVListTrack row;
      row.id = QVDatabase::getInstance()->addOrUpdate(&t);
      list_->addLine(row, -1, false, true);
    }
    view_ = new QVNodePlaylist(&manager_, nullptr, 1, 0, 0, -1);
    view_->changeList(list_);
    view_->forceInitWhenNotVisible();
    appState().lists.lastFocusedPlaylist = view_;
  }
  void TearDown() override {
    appState().lists.lastFocusedPlaylist = nullptr;
    setSkinNodeManager(nullptr);
    if (list_ != nullptr) {
      // The list is taken out of the registry before it is deleted, so the registry isn't left
      // holding a dead pointer.
      QVList::removeList(list_);
      delete list_;
    }
  }
  // One step-6 update, the main thread's read, and the next update that shows it.
  void update() {
    updateTrackInfoGraphics();
    // The row is read by work queued for the main thread, so events have to be processed between
    // the two updates; without this the second one would have no new row to show.
    for (int i = 0; i < 5; ++i) wxYield();
    updateTrackInfoGraphics();
  }
  QVNodeText* field(char const* action) { return skinControlAs<QVNodeText>(GetActionIndex(action)); }

  // Declared first, so it is constructed before the node manager and destroyed after it.
  WxAppScope app_;
  QVNodeManager manager_;
  QVList* list_ = nullptr;
  QVNodePlaylist* view_ = nullptr;  // owned by the manager
};

}  // namespace

TEST_F(QVTrackPanelTest, ThePanelShowsTheCursorsRowAndRefreshesOnlyWhenListOrCursorChange) {
  list_->setMainCursor(1, false, false);
  update();
  EXPECT_EQ(field("track_info_artist")->getCaption().toStdString(), "Artist 1");
  EXPECT_EQ(field("track_info_rating")->getCaption().toStdString(), ratingStars(1));

  // A marker that a refresh would overwrite. It survives three updates with the same list and
  // cursor, which shows that the panel skips the rewrite.
  field("track_info_artist")->setCaption("drawn over");
  for (int i = 0; i < 3; ++i) update();
  EXPECT_EQ(field("track_info_artist")->getCaption().toStdString(), "drawn over") << "the same row again";

  list_->setMainCursor(2, false, false);
  update();
  EXPECT_EQ(field("track_info_artist")->getCaption().toStdString(), "Artist 2");

  // With no focused list the panel goes back to placeholder captions instead of keeping the last
  // row.
  appState().lists.lastFocusedPlaylist = nullptr;
  update();
  EXPECT_EQ(field("track_info_artist")->getCaption().toStdString(), "Artist");
  EXPECT_EQ(field("track_info_time")->getCaption().toStdString(), "00:00");
  EXPECT_EQ(field("track_info_genre")->getCaption().toStdString(), "-");
}

// The focus moves between two list views on the main thread while the tick reads it on the
// render thread; once it rests, the panel shows the row of the view that has it.
TEST_F(QVTrackPanelTest, TheFocusMovesWhileTheTickReadsIt) {
  QVList* other = QVList::create("panel test, other", false, 0, 0);
  TQVDatabaseTrack t;
  t.tag(TagFieldTypes::fnam) = QVString::fromUtf8("/nowhere/panel-test-other.mp3");
  t.tag(TagFieldTypes::arti) = QVString::fromUtf8("Other Artist");
  TQVListTrack row;
  row.id = QVDatabase::getInstance()->addOrUpdate(&t);
  other->addLine(row, -1, false, true);
  other->setMainCursor(0, false, false);
  list_->setMainCursor(1, false, false);
  auto* otherView = new QVNodePlaylist(&manager_, nullptr, 1, 0, 0, -1);  // owned by the manager
  otherView->changeList(other);
  otherView->forceInitWhenNotVisible();

  std::atomic<bool> ticking{true};
  // Until the join this thread alone calls the panel update, while the main thread moves the focus
  // and processes the queued reads. The update() helper calls it from the main thread, so it is
  // used only after the join.
  std::thread tick([&] {
    while (ticking.load()) {
      updateTrackInfoGraphics();
      std::this_thread::yield();
    }
  });
  for (int i = 0; i < 200; ++i) {
    // The last pass, i = 199, is odd and leaves the focus on view_, so the check after the join
    // needs a real change to the other view.
    appState().lists.lastFocusedPlaylist = i % 2 == 0 ? otherView : view_;
    wxYield();
  }
  ticking = false;
  tick.join();
  appState().lists.lastFocusedPlaylist = otherView;
  update();
  EXPECT_EQ(field("track_info_artist")->getCaption().toStdString(), "Other Artist");
  appState().lists.lastFocusedPlaylist = view_;
  update();
  EXPECT_EQ(field("track_info_artist")->getCaption().toStdString(), "Artist 1");
  QVList::removeList(other);
  delete other;
}
