// The change handler: dialog texts, skin controls, engine switches, the flags that gate
// effects, missing objects, the video folder list, and writes from another thread.
#include "main_dj/frame/QVAppState.h"
#include "main_dj/QVPreferencesSystem.h"
#include "main_dj/actions/QVWindowActions.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <tuple>

#include "actions_dj/ActionVocabulary.h"
#include "dsp/deck/CSoundSource.h"
#include "tests/support/DeckProbe.h"
#include "gui/QVDialogs.h"
#include "gui_nodes/QVNodeButton.h"
#include "gui_nodes/QVNodeManager.h"
#include "gui_nodes/QVNodeSliderKnob.h"
#include "main_dj/QVAudioSettings.h"
#include "main_dj/actions/QVTrackLoadingActions.h"
#include "tests/main_dj/PreferencesFixture.h"

namespace {

// The first column is the raw setting, and each helper scales it its own way. Fade time counts
// tenths of a second, so 5 gives "0.5s" and 200 gives "20.0s". The track limit counts half
// minutes: 0 means no limit, 1 is "30s" with no minutes part, 3 is "1m30s", and 200 stays "100m0s"
// because minutes are not carried into hours. Values without a pitch range or filter give an empty
// text.
TEST(QVPreferenceChangedTextTest, DialogTextsByValue) {
  struct Case {
    int value;
    char const* fade;
    char const* limit;
    char const* pitch;
    char const* filter;
  };
  for (Case c : {Case{0, "0.0s", "no limit", "", ""}, Case{1, "0.1s", "30s", "4%", "LowPass"},
                 Case{2, "0.2s", "1m0s", "8%", "LowPass && HighPass"}, Case{3, "0.3s", "1m30s", "16%", "HighPass"},
                 Case{5, "0.5s", "2m30s", "32%", ""}, Case{6, "0.6s", "3m0s", "50%", ""},
                 Case{10, "1.0s", "5m0s", "", ""}, Case{60, "6.0s", "30m0s", "", ""},
                 Case{200, "20.0s", "100m0s", "", ""}}) {
    EXPECT_EQ(autoMixFadeTimeText(c.value), c.fade) << c.value;
    EXPECT_EQ(autoMixLimitTrackText(c.value), c.limit) << c.value;
    EXPECT_EQ(pitchRangeText(c.value), c.pitch) << c.value;
    EXPECT_EQ(cutoffFilterText(c.value), c.filter) << c.value;
  }
  // Unlike the helpers above, these two return a null pointer for a value without a text, so a
  // caller has to test the result before using it as a string.
  EXPECT_STREQ(keyStepperText(2), "Half semitone");
  EXPECT_EQ(keyStepperText(0), nullptr);
  EXPECT_STREQ(samplerModeText(2), "Instant");
  EXPECT_EQ(samplerModeText(3), nullptr);
  // Both sides of each boundary are tried: 29 still has text 158, 30 to 70 have 159, and 71 starts
  // 160.
  for (auto [value, id] : {std::pair{0, 158}, {29, 158}, {30, 159}, {70, 159}, {71, 160}, {100, 160}})
    EXPECT_EQ(crossfaderCurveTextId(value), id) << value;
  // Limits are in hundredths of a percent: step 1 is shown as "4%" and gives 400, step 6 as "50%"
  // and gives 5000. Steps 0 and 7 have no text but still get a usable limit, the 1600 of step 3.
  for (auto [step, limit] : {std::pair{0, 1600}, {1, 400}, {3, 1600}, {6, 5000}, {7, 1600}})
    EXPECT_EQ(pitchRangeLimit(step), limit) << step;
}

// Answers dialogs at once, so a test never waits for a user, and keeps each notice as
// "message|title". A notice without a title therefore ends in a bare bar.
class ChangeRecordingResponder : public QVDialogResponder {
 public:
  bool confirm(QVString const&, QVString const&) override { return true; }
  void inform(QVString const& message, QVString const& title) override {
    seen.push_back(message.toStdString() + "|" + title.toStdString());
  }
  QVString askText(QVString const&, QVString const&, QVString const&) override { return QVString(); }
  std::vector<std::string> seen;
};

// Everything missing: no dialog, store, engine or main frame. Every key, every kind of value.
TEST(QVPreferenceChangedMissingTest, EveryKeyWithNothingAroundIsSkippedSilently) {
  resetPreferenceEffects();
  preferenceEffects().nodeManager = [] { return nullptr; };
  // The preconditions are asserted before the store is detached, because a failed ASSERT leaves
  // the test at once and would skip putting the store back.
  ASSERT_EQ(appState().windows.preferencesDialog, nullptr);
  ASSERT_EQ(appState().objects.audioEngine, nullptr);
  QVPreferences* saved = appState().objects.preferences;
  appState().objects.preferences = nullptr;
  ChangeRecordingResponder responder;  // the restart notice of a dialog write is the one message
  setDialogResponder(&responder);
  for (TQVPreferenceKey const& key : kPreferenceKeys)
    for (int value : {-1, 0, 1, 9})
      preferenceChanged(nullptr, key.name, key.type, value, 0.0f, value == 1 ? "x" : "", value == 0, value == 9);
  preferenceChanged(nullptr, "NotAKey", QVPreferenceInt, 1, 0.0f, nullptr, false, false);
  // The store goes back and the responder is unregistered before the result is checked. The
  // responder is a local object, so the global pointer must not outlive it.
  appState().objects.preferences = saved;
  setDialogResponder(nullptr);
  // Each flag is true for one value only, 0 or 9, so every key sees each flag set once. Among all
  // those calls just one may speak.
  EXPECT_EQ(responder.seen.size(), 1u);
  resetPreferenceEffects();
}

TEST(QVPreferenceChangedFolderTest, LinkVideoFilesListsOnlyVideoFilesOfTheFolder) {
  TempDir dir;
  for (char const* name : {"a.mp4", "b.txt", "c.avi", "d.mp3"}) std::ofstream(dir.file(name)) << "x";
  // A directory with a video extension shows that the name alone is not enough: the entry must
  // also be a file.
  std::filesystem::create_directory(dir.file("folder.mp4"));
  // The folder is given with and without a trailing slash. Both must yield the same full paths,
  // without a doubled separator.
  for (std::string folder : {dir.path().string(), dir.path().string() + "/"}) {
    // A non-zero cursor is planted before each refresh, so the 0 checked below can only come from
    // the refresh itself.
    appState().lists.linkVideoFilesCursorPos = 3;
    refreshLinkVideoFiles(QVString::fromUtf8(folder));
    std::set<std::string> found;
    for (QVString const& f : *linkVideoFiles()) found.insert(f.toStdString());
    EXPECT_EQ(found, (std::set<std::string>{dir.file("a.mp4"), dir.file("c.avi")})) << folder;
    EXPECT_EQ(appState().lists.linkVideoFilesCursorPos, 0);
  }
  // An empty folder name clears the list instead of keeping the entries of the last folder.
  refreshLinkVideoFiles(QVString());
  EXPECT_TRUE(linkVideoFiles()->empty());
}

class QVPreferenceChangedTest : public PreferencesFixture {
 protected:
  void SetUp() override {
    PreferencesFixture::SetUp();
    // A skip raised in the base SetUp only returns from that function, so it has to be tested here
    // before going on.
    if (IsSkipped()) return;
    setDialogResponder(&responder);
  }
  void TearDown() override {
    setDialogResponder(nullptr);
    PreferencesFixture::TearDown();
  }
  // Creating the system replays settings and so sends notifications. They are pumped out and
  // cleared here, leaving each test with only those its own writes cause. The ASSERT leaves only
  // this helper, not the calling test.
  void create() {
    ASSERT_EQ(createPreferencesSystem(nullptr, path.c_str()), 1);
    pump();
    notifications.clear();
  }
  // Writes the way a script does, with both flags false. Tests that need a dialog's write call
  // setValue themselves with the first flag true.
  void script(char const* key, int value) { appState().objects.preferences->setValue(key, value, 0, false, false); }
  static std::string label(int id) { return control<wxStaticText>(id)->GetLabel().ToStdString(); }

  ChangeRecordingResponder responder;
};

TEST_F(QVPreferenceChangedTest, DialogTextsFollowTheSetting) {
  create();
  ASSERT_NE(openedPreferencesDialog(), nullptr);  // open while the settings change
  script("AutoMixFadeTime", 5);
  script("AutoMixLimitTrack", 3);
  script("CutoffFilter", 2);
  script("KeyStepperSemitone", 2);
  // keyStepperText has no text for 7 and returns null, so the label must still show the text set
  // by the 2 before it.
  script("KeyStepperSemitone", 7);  // out of range: the text stays
  script("SamplerMode", 1);
  pump();
  EXPECT_EQ(label(10056), "0.5s");
  EXPECT_EQ(label(10059), "1m30s");
  EXPECT_EQ(label(10065), "LowPass && HighPass");
  EXPECT_EQ(label(10068), "Half semitone");
  EXPECT_EQ(label(10074), "Stutter");

  // A script's out-of-range pitch range empties the text; the slider keeps to its limits.
  script("PitchRange", 9);
  pump();
  // Here the helper returns an empty text rather than null, so the label is overwritten, in
  // contrast to the key stepper above.
  EXPECT_EQ(label(10062), "");
  EXPECT_EQ(control<wxSlider>(10061)->GetValue(), 6);
  // The notification carries the 9 as written, not the 6 the slider was held to. It is also the
  // only entry, so the five settings written earlier notify nobody.
  EXPECT_EQ(notifications, (std::vector<std::string>{"pitchRange -1 9"}));
}

TEST_F(QVPreferenceChangedTest, MovingADialogSliderWritesOnceAndLeavesTheSliderWhereItIs) {
  create();
  int written = 0;
  // Counting notifications reveals a loop: if updating the slider from the stored value caused
  // another write, the count would pass 1.
  preferenceEffects().controllerNotification = [&](char const*, int, int) { ++written; };
  auto* slider = control<wxSlider>(10061);
  slider->SetValue(5);
  // In wxWidgets, SetValue moves a slider without raising an event, so the user's move is
  // completed by sending the event by hand.
  wxCommandEvent moved(wxEVT_SLIDER, 10061);
  moved.SetEventObject(slider);
  slider->GetEventHandler()->ProcessEvent(moved);
  pump();
  EXPECT_EQ(intOf("PitchRange"), 5);
  EXPECT_EQ(written, 1);
  EXPECT_EQ(slider->GetValue(), 5);
  EXPECT_EQ(label(10062), "32%");
}

TEST_F(QVPreferenceChangedTest, TheSettingsActionCentresTheDialogTheFirstTimeOnly) {
  create();
  FCfgApp(0, 0, 0, nullptr);
  EXPECT_TRUE(appState().windows.preferencesDialog->IsShown());
  wxPoint const centred = appState().windows.preferencesDialog->GetPosition();
  appState().windows.preferencesDialog->Hide();
  // The offset makes a second centring visible, since without it the position would be the same
  // either way.
  appState().windows.preferencesDialog->Move(centred + wxPoint(7, 9));
  FCfgApp(0, 0, 0, nullptr);
  EXPECT_EQ(appState().windows.preferencesDialog->GetPosition(), centred + wxPoint(7, 9));
}

TEST_F(QVPreferenceChangedTest, SkinControlsGetTheirLimitsAndStates) {
  QVNodeManager manager;
  manager.initializeAllNodes();
  preferenceEffects().nodeManager = [&manager] { return &manager; };
  startEngine();
  create();
  // Finds a skin control by the action it carries: action name to index, index and deck to slot,
  // slot to node.
  auto slot = [&](char const* action, int deck) {
    return manager.tableNode(GetActionNodeSlot(GetActionIndex(action), deck));
  };
  auto* pitchA = dynamic_cast<QVNodeSliderKnob*>(slot("deck_pitch", 0));
  auto* pitchB = dynamic_cast<QVNodeSliderKnob*>(slot("deck_pitch", 1));
  ASSERT_NE(pitchA, nullptr);
  ASSERT_NE(pitchB, nullptr);
  for (auto [step, limit] : {std::pair{6, 5000}, {0, 1600}, {1, 400}}) {
    notifications.clear();
    script("PitchRange", step);
    // One end is read on each deck, which covers both decks and both signs: step 6 must give -5000
    // on A and 5000 on B.
    EXPECT_EQ(pitchA->min, -limit) << step;
    EXPECT_EQ(pitchB->max, limit) << step;
    EXPECT_EQ(notifications, (std::vector<std::string>{"pitchRange -1 " + std::to_string(step)}));
  }

  auto* filterA = dynamic_cast<QVNodeSliderKnob*>(slot("deck_cutoff_filter", 0));
  auto* filterB = dynamic_cast<QVNodeSliderKnob*>(slot("deck_cutoff_filter", 1));
  ASSERT_NE(filterA, nullptr);
  for (auto [mode, lo, hi] : {std::tuple{1, -64, 0}, {2, -64, 63}, {3, 0, 63}, {8, -64, 63}}) {
    // Position 20 lies within the ranges of modes 2, 3 and 8, so clamping would leave it there.
    // Finding 0 afterwards proves that the knob is reset. Mode 8 is unknown and gets the full
    // range of mode 2.
    filterB->SetPos(20, false);
    script("CutoffFilter", mode);
    EXPECT_EQ(filterA->min, lo) << mode;
    EXPECT_EQ(filterB->max, hi) << mode;
    EXPECT_EQ(filterB->GetPos(), 0) << mode;
  }

  // Slip mode: deck A, then one notification, then deck B.
  std::vector<int> loopModesSeen;
  // Samples both decks at the moment of the notification. The result {1, 0} means that deck A had
  // switched, deck B had not, and "loopMode" was sent once.
  preferenceEffects().controllerNotification = [&](char const* name, int, int) {
    if (std::string(name) == "loopMode") {
      loopModesSeen.push_back(DeckProbe(engine->deck(0)).state().loops.mode);
      loopModesSeen.push_back(DeckProbe(engine->deck(1)).state().loops.mode);
    }
  };
  script("UseSlipModeForLoops", 1);
  EXPECT_EQ(loopModesSeen, (std::vector<int>{1, 0}));
  EXPECT_EQ(DeckProbe(engine->deck(1)).state().loops.mode, 1);
  auto* loopButtonB = dynamic_cast<QVNodeButton*>(slot("deck_loop_mode", 1));
  ASSERT_NE(loopButtonB, nullptr);
  EXPECT_TRUE(loopButtonB->switched);

  script("Limiter", 1);
  EXPECT_TRUE(dynamic_cast<QVNodeButton*>(slot("limiter", 0))->switched);
  script("ShowHints", 0);
  pump();
  // The lambda set above refers to the local manager, so it is replaced before that object is
  // destroyed.
  preferenceEffects().nodeManager = [] { return nullptr; };
}

TEST_F(QVPreferenceChangedTest, AutoMixStartsOnlyWhenNoDeckPlays) {
  startEngine();
  create();
  int started = 0;
  preferenceEffects().startAutoMix = [&] { ++started; };
  // Gives the deck a track without loading one, so that its playing flag can be set directly. The
  // last line of the test takes it away again.
  DeckProbe(engine->deck(0)).pretendTrack(44100);
  DeckProbe(engine->deck(0)).edit([&](TDeckState& s) { s.transport.playing = 1; });
  script("AutoMixOn", 1);
  EXPECT_EQ(started, 0);
  DeckProbe(engine->deck(0)).edit([&](TDeckState& s) { s.transport.playing = 0; });
  // The stored value is already 1, yet writing it again starts the mix: the handler acts on each
  // write, not only on a change.
  script("AutoMixOn", 1);
  EXPECT_EQ(started, 1);
  script("AutoMixOn", 0);
  EXPECT_EQ(started, 1);
  // The notification is sent even when a playing deck keeps the mix from starting, so controllers
  // follow the setting and not the outcome.
  EXPECT_EQ(notifications, (std::vector<std::string>{"autoDj -1 1", "autoDj -1 1", "autoDj -1 0"}));
  DeckProbe(engine->deck(0)).pretendTrack(0);
}

TEST_F(QVPreferenceChangedTest, EngineSwitchesReachBothDecks) {
  startEngine();
  create();
  // Cleared first, so that finding it true can only be the work of the next write.
  appState().settings.updateBatchAudioDetection.store(false);
  script("UseOldBpmDetection", 0);
  EXPECT_TRUE(appState().settings.updateBatchAudioDetection.load());
  script("UseSoftAutoCueDetection", 1);
  for (int d = 0; d < 2; ++d) {
    EXPECT_EQ(DeckProbe(engine->deck(d)).autoCueInThreshold(), -48.0f);
    EXPECT_EQ(DeckProbe(engine->deck(d)).autoCueOutThreshold(), -48.0f);
  }
  script("UseSoftAutoCueDetection", 0);
  // Soft detection uses -48 for both ends, while the normal thresholds differ: -10 for the cue in
  // and -12 for the cue out.
  EXPECT_EQ(DeckProbe(engine->deck(1)).autoCueInThreshold(), -10.0f);
  EXPECT_EQ(DeckProbe(engine->deck(1)).autoCueOutThreshold(), -12.0f);
  script("UseAutoCueing", 0);
  EXPECT_FALSE(DeckProbe(engine->deck(1)).autoCueEnabled());
  script("DetectMusicalKey", 1);
  EXPECT_TRUE(engine->deck(1).detectsMusicalKey());
}

TEST_F(QVPreferenceChangedTest, SomeEffectsOnlyFollowTheDialogOrAFullyLoadedApp) {
  create();
  int refreshed = 0;
  std::vector<bool> videoShown;
  preferenceEffects().refreshKaraokeSingersList = [&] { ++refreshed; };
  preferenceEffects().hasVideoWindow = [] { return true; };
  preferenceEffects().showVideoWindow = [&](bool on) { videoShown.push_back(on); };

  appState().objects.preferences->setValue("DisablePulselocker", 0, 0, false, false);
  pump();
  EXPECT_TRUE(responder.seen.empty()) << "a script's write shows nothing";
  appState().objects.preferences->setValue("DisablePulselocker", 0, 0, true, false);
  pump();
  EXPECT_EQ(responder.seen, (std::vector<std::string>{"You must restart the app before this setting will take effect|"}));

  appState().objects.preferences->setValue("KSRBackgroundFile", "/tmp/x.png", 0, false, false);
  EXPECT_EQ(refreshed, 0);
  // The value is the same as in the write before. Only the dialog flag differs, so that flag
  // decides whether the list is refreshed.
  appState().objects.preferences->setValue("KSRBackgroundFile", "/tmp/x.png", 0, true, false);
  EXPECT_EQ(refreshed, 1);

  script("VideoEnabled", 0);
  pump();
  EXPECT_TRUE(videoShown.empty());
  // The setting itself is taken over before the app is fully loaded; only showing the window is
  // held back.
  EXPECT_EQ(appState().settings.videoMixingWindow, 0);
  appState().lifecycle.completelyLoaded.store(1);
  script("VideoEnabled", 1);
  pump();
  EXPECT_EQ(videoShown, (std::vector<bool>{true}));
}

TEST_F(QVPreferenceChangedTest, AWriteFromAnotherThreadReachesTheDialogOnTheMainThread) {
  create();
  auto* box = control<wxCheckBox>(10038);
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(box->GetValue());
  std::thread writer([] {
    appState().objects.preferences->setValue("ShowHints", 0, 0, false, false);
    appState().objects.preferences->setValue("AutoMixFadeTime", 123, 0, false, false);
  });
  // Joining first means both writes are finished while no event has been pumped yet, so the old
  // value still in the box shows that the update is waiting for the main thread.
  writer.join();
  EXPECT_TRUE(box->GetValue()) << "the toolkit is not touched from the writing thread";
  pump();
  EXPECT_FALSE(box->GetValue());
  EXPECT_EQ(control<wxSlider>(10055)->GetValue(), 123);
  EXPECT_EQ(label(10056), "12.3s");
}

}  // namespace
