// Creating the preferences system: the defaults on a first run, the replay of a stored file,
// damaged files and values, and the device settings it opens.
#include "main_dj/frame/QVAppState.h"
#include "main_dj/QVPreferencesSystem.h"
#include "main_dj/actions/QVWindowActions.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "common/FileUtils.h"
#include "main_dj/QVAudioSettings.h"
#include "soundio/QVAudioMultiOutput.h"
#include "tests/main_dj/PreferencesFixture.h"
#include "tests/support/LogCapture.h"

namespace {

// Gives the raw text of the file, for checks on what was really written rather than on what
// loading makes of it.
std::string readStoreFile(std::string const& path) { return readFileText(path); }

using QVPreferencesSystemTest = PreferencesFixture;

TEST_F(QVPreferencesSystemTest, FirstRunOnTheNullDeviceHasEveryDefaultAndPlays) {
  startEngine();
  ASSERT_EQ(createPreferencesSystem(nullptr, path.c_str()), 1);
  pump();
  ASSERT_NE(appState().objects.preferences, nullptr);
  EXPECT_EQ(appState().windows.preferencesDialog, nullptr) << "the dialog is built when first opened";
  // A key without a default must be absent from the store after a first run, which shows as type
  // None, not as an empty value.
  for (TQVPreferenceKey const& key : kPreferenceKeys)
    EXPECT_EQ(appState().objects.preferences->getValueType(key.name), key.hasDefault ? key.type : QVPreferenceNone) << key.name;

  EXPECT_EQ(textOf("AudioDevice"), "Velmorant null audio");
  EXPECT_EQ(textOf("AudioDevice2"), noAudioText());
  EXPECT_EQ(textOf("UserInterface"), "Velmorant 1 Wide");
  EXPECT_EQ(skinsLoaded, (std::vector<std::string>{"Velmorant 1 Wide"}));
  EXPECT_EQ(textOf("BroadcastPass"), "");

  // The routes come from the default device (two in, two out), not from the fixed defaults.
  int const expected[kRoutingKeyCount] = {1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 0, 0, 2};
  // The expected values follow the order of kRoutingKeys. The final 2 is the microphone: with two
  // inputs the choices are none, the pair, then the single channels, so 2 is the first channel
  // alone.
  for (int i = 0; i < kRoutingKeyCount; ++i) EXPECT_EQ(intOf(kRoutingKeys[i]), expected[i]) << kRoutingKeys[i];

  // 27 ms opens the device with 1184 frames; the dialog, built now, shows it; the mixer runs.
  QVAudioMultiOutput& out = engine->output();
  EXPECT_EQ(out.outputDeviceIndex(), 0);
  EXPECT_EQ(out.bufferFrames(), 1184);
  ASSERT_NE(control<wxStaticText>(10005), nullptr);
  EXPECT_EQ(control<wxStaticText>(10005)->GetLabel(), "26.8 ms");
  EXPECT_EQ(control<wxSlider>(10004)->GetValue(), 27);
  // Entry 0 is the choice of no audio, so device 0 sits at entry 1.
  EXPECT_EQ(control<wxComboBox>(10002)->GetSelection(), 1);
  // Decks and samplers share the first pair: the master effects can be used.
  EXPECT_EQ(control<wxStaticText>(10030)->GetLabel(), "Current audio settings: master FX can be used");
  EXPECT_FALSE(control<wxButton>(10006)->IsShown()) << "no vendor panel";
  EXPECT_TRUE(control<wxSlider>(10004)->IsEnabled());
  // The null device is advanced by hand here, so the number of blocks is exact and does not depend
  // on timing.
  EXPECT_EQ(platform::NullAudioBackend::instance().step(4), 4);
  EXPECT_GT(platform::NullAudioBackend::instance().blocksDelivered(0), 0);

  // A second call changes nothing.
  QVPreferences* store = appState().objects.preferences;
  // ShowHints is 1 by default and gets 0 here. A second call that replayed the defaults or built a
  // new store would bring the 1 back.
  appState().objects.preferences->setValue("ShowHints", 0, 0, false, false);
  EXPECT_EQ(createPreferencesSystem(nullptr, path.c_str()), 1);
  EXPECT_EQ(appState().objects.preferences, store);
  EXPECT_EQ(intOf("ShowHints"), 0);

  // Saved owner-only, and read back the same.
  ASSERT_TRUE(appState().objects.preferences->saveAll(nullptr));
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // The mask drops the file type bits that st_mode also holds, leaving the permissions: read and
  // write for the owner, nothing for others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // A second, independent store reads the file, so the comparison below covers what went through
  // the disk and not what is still in memory.
  QVPreferences reread(path.c_str(), nullptr);
  ASSERT_TRUE(reread.loadAll(nullptr));
  for (TQVPreferenceKey const& key : kPreferenceKeys) {
    int a = 0, b = 0;
    char ta[128], tb[128];
    EXPECT_EQ(reread.getValueType(key.name), appState().objects.preferences->getValueType(key.name)) << key.name;
    // The return values are compared as well as the numbers, so a key that has no number must fail
    // alike in both stores. Both numbers start at 0 for that case.
    EXPECT_EQ(reread.getValue(key.name, a), appState().objects.preferences->getValue(key.name, b)) << key.name;
    EXPECT_EQ(a, b) << key.name;
    reread.getValue(key.name, ta, sizeof ta);
    appState().objects.preferences->getValue(key.name, tb, sizeof tb);
    EXPECT_STREQ(ta, tb) << key.name;
  }
}

TEST_F(QVPreferencesSystemTest, AStoredValueSurvivesAndSetsItsControl) {
  writeFile(prefsFile("\t<pref name=\"ShowHints\" value=\"0\" type=\"1\" />\n"
                      "\t<pref name=\"SomethingElse\" value=\"kept\" type=\"3\" />\n"));
  ASSERT_EQ(createPreferencesSystem(nullptr, path.c_str()), 1);
  pump();
  EXPECT_EQ(intOf("ShowHints"), 0);
  // This key is not in the file, so it gets its default: stored values and defaults are merged key
  // by key.
  EXPECT_EQ(intOf("ResetDeckAfterLoad"), 1);
  EXPECT_EQ(textOf("ShownList"), "library") << "a file from before the main list was kept shows the library";
  ASSERT_NE(control<wxCheckBox>(10038), nullptr);
  EXPECT_FALSE(control<wxCheckBox>(10038)->GetValue());
  EXPECT_TRUE(control<wxCheckBox>(10039)->GetValue());
  // A key outside the vocabulary stays and is saved again.
  ASSERT_TRUE(appState().objects.preferences->saveAll(nullptr));
  // The attribute text is searched in the raw file, because the key has to survive a save and not
  // just stay in memory.
  EXPECT_NE(readStoreFile(path).find("name=\"SomethingElse\" value=\"kept\""), std::string::npos);
}

// The dialog is built only when first opened, long after the stored settings took effect: it
// shows them all, the words beside its sliders and the devices opened included, and a change
// made in it takes effect.
TEST_F(QVPreferencesSystemTest, TheDialogBuiltWhenFirstOpenedShowsTheSettingsInEffectAndChangesThem) {
  // Four outputs are needed so that deck B can have a pair of its own, apart from deck A.
  platform::NullAudioDeviceConfig four = stepped();
  four.outputChannels = 4;
  startEngine({four});
  writeFile(prefsFile("\t<pref name=\"ShowHints\" value=\"0\" type=\"1\" />\n"
                      "\t<pref name=\"AutoMixFadeTime\" value=\"123\" type=\"1\" />\n"
                      "\t<pref name=\"CutoffFilter\" value=\"2\" type=\"1\" />\n"
                      "\t<pref name=\"PitchRange\" value=\"5\" type=\"1\" />\n"
                      "\t<pref name=\"ALatency\" value=\"40\" type=\"1\" />\n"
                      "\t<pref name=\"AudioDevice\" value=\"Velmorant null audio\" type=\"3\" />\n"
                      "\t<pref name=\"RoutingOutDeckB\" value=\"2\" type=\"1\" />\n"));
  ASSERT_EQ(createPreferencesSystem(nullptr, path.c_str()), 1);
  pump();
  // The checks after this line show the device already running at the stored latency, so applying
  // the settings must not depend on the dialog existing.
  ASSERT_EQ(appState().windows.preferencesDialog, nullptr);
  EXPECT_TRUE(engine->output().isPlaying());
  EXPECT_EQ(engine->output().bufferFrames(), latencyFramesForMs(40));

  FCfgApp(0, 0, 0, nullptr);  // the settings action
  ASSERT_NE(appState().windows.preferencesDialog, nullptr);
  EXPECT_TRUE(appState().windows.preferencesDialog->IsShown());
  EXPECT_FALSE(control<wxCheckBox>(10038)->GetValue());
  EXPECT_EQ(control<wxSlider>(10055)->GetValue(), 123);
  EXPECT_EQ(control<wxSlider>(10061)->GetValue(), 5);
  struct Text {
    int id;
    char const* shown;
  };
  // For 40 ms the device gets 1760 frames, and 1760 / 44.1 is 39.9 ms, so the label shows the
  // latency obtained and not the one asked for. Deck B on the second pair no longer shares outputs
  // with deck A, which rules out the master effects.
  for (Text const& t : {Text{10056, "12.3s"}, Text{10062, "32%"}, Text{10065, "LowPass && HighPass"},
                        Text{10005, "39.9 ms"}, Text{10030, "Current audio settings: master FX can NOT be used"}})
    EXPECT_EQ(control<wxStaticText>(t.id)->GetLabel(), t.shown) << t.id;
  // The slider position is computed from the frames too: 39.9 ms is rounded to 40, so opening the
  // dialog does not seem to lower the setting.
  EXPECT_EQ(control<wxSlider>(10004)->GetValue(), 40);
  EXPECT_EQ(control<wxComboBox>(10002)->GetSelection(), 1);
  auto* deckB = control<wxComboBox>(10010);
  ASSERT_EQ(deckB->GetCount(), 7u) << "none, two pairs, four singles";
  // The entries are none, "1 + 2", then "3 + 4", so the stored route 2 is the second pair.
  EXPECT_EQ(deckB->GetSelection(), 2);

  // The latency slider moved by the user reopens the device.
  auto* slider = control<wxSlider>(10004);
  // Moving the slider in code raises no event, so the event is sent by hand to run the same path
  // as a user's move: store, device, then label.
  slider->SetValue(20);
  wxCommandEvent moved(wxEVT_SLIDER, 10004);
  moved.SetEventObject(slider);
  slider->GetEventHandler()->ProcessEvent(moved);
  pump();
  EXPECT_EQ(intOf("ALatency"), 20);
  EXPECT_EQ(engine->output().bufferFrames(), latencyFramesForMs(20));
  EXPECT_EQ(control<wxStaticText>(10005)->GetLabel(), latencyText(latencyFramesForMs(20)));
}

TEST_F(QVPreferencesSystemTest, AWrongTypedValueGivesWayToItsDefaultWithALogLine) {
  // Capturing has to begin before the system is created, because the lines are logged while the
  // file is replayed.
  LogCapture log;
  writeFile(prefsFile("\t<pref name=\"PitchRange\" value=\"wide\" type=\"3\" />\n"
                      "\t<pref name=\"UserInterface\" value=\"4\" type=\"1\" />\n"
                      "\t<pref name=\"CrossfaderCurve\" value=\"12\" type=\"1\" />\n"));
  ASSERT_EQ(createPreferencesSystem(nullptr, path.c_str()), 1);
  pump();
  EXPECT_EQ(appState().objects.preferences->getValueType("PitchRange"), QVPreferenceInt);
  // The default step 3 stands for 16%. The wrong entry is replaced in type as well as in value, so
  // later reads as a number succeed.
  EXPECT_EQ(intOf("PitchRange"), 3);
  EXPECT_EQ(textOf("UserInterface"), "Velmorant 1 Wide");
  EXPECT_EQ(intOf("CrossfaderCurve"), 12);
  EXPECT_EQ(log.lines("'PitchRange' holds a text where a number belongs"), 1);
  EXPECT_EQ(log.lines("'UserInterface' holds a number where a text belongs"), 1);
  // The well-typed entry next to the two bad ones keeps its 12 and logs nothing, so one bad value
  // does not affect its neighbours.
  EXPECT_EQ(log.lines("CrossfaderCurve"), 0);
}

TEST_F(QVPreferencesSystemTest, ADamagedFileIsKeptAsADatedCopyAndDefaultsApply) {
  // The text breaks off inside an attribute, after a complete name and value.
  std::string const damaged = "<preferences version=\"100\">\n\t<pref name=\"ShowHints\" value=\"0\" ty";
  writeFile(damaged);
  ASSERT_EQ(createPreferencesSystem(nullptr, path.c_str()), 1);
  // The damaged text says 0 for this key, so reading the default 1 proves that nothing is taken
  // from a file that does not parse in full.
  EXPECT_EQ(intOf("ShowHints"), 1);
  std::vector<std::string> notices = takeUserNotices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find(path), std::string::npos);

  // Saving writes a good file to the original path. The copies are looked for only afterwards, to
  // show that the save leaves the damaged text intact.
  ASSERT_TRUE(appState().objects.preferences->saveAll(nullptr));
  int copies = 0;
  for (auto const& entry : std::filesystem::directory_iterator(dir.path())) {
    // Calling rfind with position 0 tests for a prefix, since what follows "unreadable-" differs
    // from run to run.
    if (entry.path().filename().string().rfind("preferences.xml.unreadable-", 0) != 0) continue;
    ++copies;
    EXPECT_EQ(readStoreFile(entry.path().string()), damaged);
  }
  EXPECT_EQ(copies, 1);
}

TEST_F(QVPreferencesSystemTest, ThePasswordIsStoredButScriptsReadNothing) {
  ASSERT_EQ(createPreferencesSystem(nullptr, path.c_str()), 1);
  appState().objects.preferences->setValue("BroadcastPass", "hunter2", 0, false, false);
  // The buffer starts as "x", so an empty text afterwards proves that the call wrote to it. The
  // call also reports success, which means a script cannot tell a hidden password from one that
  // was never set.
  char text[128] = "x";
  EXPECT_TRUE(appState().objects.preferences->getValueForScript("BroadcastPass", text, sizeof text));
  EXPECT_STREQ(text, "");
  EXPECT_TRUE(appState().objects.preferences->getValueForScript("BroadcastUser", text, sizeof text));
  EXPECT_STREQ(text, "source");
  // The ordinary read still returns the password, so it is withheld from scripts only.
  EXPECT_EQ(textOf("BroadcastPass"), "hunter2");
}

TEST_F(QVPreferencesSystemTest, AStoredDeviceThatIsGonePlaysOnTheDefaultAndSaysSoOnce) {
  startEngine();
  writeFile(prefsFile("\t<pref name=\"AudioDevice\" value=\"USB Card\" type=\"3\" />\n"
                      "\t<pref name=\"RoutingOutDeckA\" value=\"2\" type=\"1\" />\n"));
  ASSERT_EQ(createPreferencesSystem(nullptr, path.c_str()), 1);
  pump();
  EXPECT_EQ(engine->output().outputDeviceIndex(), 0);
  EXPECT_TRUE(engine->output().isPlaying());
  EXPECT_EQ(textOf("AudioDevice"), "USB Card") << "the setting waits for the device to come back";
  // On two outputs, entry 2 is the first channel alone. Deriving the routes afresh would have put
  // 1 here, so finding 2 shows that falling back to another device leaves the stored routes
  // untouched.
  EXPECT_EQ(intOf("RoutingOutDeckA"), 2) << "a load keeps the stored routes";
  // Taking the notices also empties the list, so the check at the end of the test sees only what
  // came later.
  std::vector<std::string> notices = takeUserNotices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find("USB Card"), std::string::npos);
  EXPECT_NE(notices[0].find("Velmorant null audio"), std::string::npos);

  // A latency change reopens the stand-in without telling again.
  appState().objects.preferences->setValue("ALatency", 40, 0, false, false);
  pump();
  EXPECT_EQ(engine->output().bufferFrames(), latencyFramesForMs(40));
  EXPECT_TRUE(takeUserNotices().empty());
}

TEST_F(QVPreferencesSystemTest, ChoosingNoAudioClosesTheDeviceAndZerosEveryRoute) {
  startEngine();
  ASSERT_EQ(createPreferencesSystem(nullptr, path.c_str()), 1);
  pump();
  ASSERT_TRUE(engine->output().isPlaying());
  // The choice of no audio is an ordinary value of the setting, the text shown for it, and not an
  // empty device name.
  appState().objects.preferences->setValue("AudioDevice", noAudioText().c_str(), 0, false, false);
  pump();
  EXPECT_EQ(engine->output().device(), nullptr);
  // Zero is the entry "none". All routes are cleared, inputs included, so none is left naming a
  // channel of the closed device.
  for (char const* key : kRoutingKeys) EXPECT_EQ(intOf(key), 0) << key;
  // And back: the routes follow the device again.
  appState().objects.preferences->setValue("AudioDevice", "VELMORANT NULL AUDIO", 0, false, false);
  pump();
  EXPECT_TRUE(engine->output().isPlaying()) << "device names match ignoring case";
  // The zeros stored a moment ago are not kept: choosing a device derives the routes again, and
  // with two inputs the microphone returns to entry 2.
  EXPECT_EQ(intOf("RoutingInMicrophone"), 2);
}

TEST_F(QVPreferencesSystemTest, AnEightChannelDeviceRoutesHeadphonesToTheSecondPair) {
  platform::NullAudioDeviceConfig eight = stepped();
  eight.inputChannels = eight.outputChannels = 8;
  startEngine({eight});
  ASSERT_EQ(createPreferencesSystem(nullptr, path.c_str()), 1);
  pump();
  EXPECT_EQ(intOf("RoutingOutHeadphones"), 2);
  // Route holds channel numbers counted from 0, while the settings hold list entries. Entry 2 is
  // the pair shown as "3 + 4", hence {2, 3}.
  EXPECT_EQ(engine->output().outputRouteHeadphones(), (QVAudioMultiOutput::Route{2, 3}));
  // Eight inputs give four pairs, so the microphone's entry 5 is the first single channel. A
  // single channel is a route with the same number twice, here {0, 0}.
  EXPECT_EQ(engine->output().inputRouteMic(), (QVAudioMultiOutput::Route{0, 0}));
  auto* routes = control<wxComboBox>(10008);
  ASSERT_NE(routes, nullptr);
  ASSERT_EQ(routes->GetCount(), 13u) << "none, four pairs, eight singles";
  EXPECT_EQ(routes->GetString(1), "1 + 2   ");
  EXPECT_EQ(routes->GetString(5), "1 (mono) ");
  EXPECT_EQ(routes->GetSelection(), 1);
}

TEST_F(QVPreferencesSystemTest, ARouteToChannelsTheDeviceLacksIsOffAndLoggedOnce) {
  LogCapture log;
  startEngine();
  ASSERT_EQ(createPreferencesSystem(nullptr, path.c_str()), 1);
  pump();
  // The same bad route is written twice, and the single log line expected below shows that
  // repeating it stays quiet.
  for (int i = 0; i < 2; ++i) appState().objects.preferences->setValue("RoutingOutDeckA", 9, 0, false, false);
  // Two outputs offer entries 0 to 3, so 9 names nothing. The route becomes empty instead of being
  // moved to the nearest valid entry.
  EXPECT_EQ(engine->output().outputRouteDeck(0), QVAudioMultiOutput::Route{});
  EXPECT_EQ(log.lines("RoutingOutDeckA 9 names channels the device lacks"), 1);
  appState().objects.preferences->setValue("RoutingOutDeckA", 3, 0, false, false);  // the last single channel
  EXPECT_EQ(engine->output().outputRouteDeck(0), (QVAudioMultiOutput::Route{1, 1}));
}

TEST(QVAudioSettingsTest, RoutingFromChannelCounts) {
  struct Case {
    int outputs, inputs;
    std::array<int, 15> routes;
  };
  // The first ten routes are outputs and the last five are inputs. One output makes no pair, so
  // all ten are 0; the sixth, the headphones, needs a second pair and gets 2 from four outputs up.
  // The last is the first single input, which follows the pairs: with six inputs there are three
  // pairs, so it is 4. With two inputs the eleventh and twelfth routes share the only pair.
  for (Case const& c : {Case{2, 2, {1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 0, 0, 2}},
                        Case{8, 8, {1, 1, 1, 1, 1, 2, 1, 1, 1, 1, 1, 2, 3, 4, 5}},
                        Case{4, 1, {1, 1, 1, 1, 1, 2, 1, 1, 1, 1, 0, 0, 0, 0, 1}},
                        Case{2, 0, {1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0}},
                        Case{1, 6, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 0, 4}}})
    EXPECT_EQ(deriveRouting(c.outputs, c.inputs), c.routes) << c.outputs << "/" << c.inputs;
}

TEST_F(QVPreferencesSystemTest, SeparateDecksTakeAwayTheMasterEffects) {
  platform::NullAudioDeviceConfig four = stepped();
  four.outputChannels = 4;
  startEngine({four});
  ASSERT_EQ(createPreferencesSystem(nullptr, path.c_str()), 1);
  pump();
  // Deck A stays on the first pair, so this one write is enough to separate the decks.
  appState().objects.preferences->setValue("RoutingOutDeckB", 2, 0, false, false);
  pump();
  EXPECT_EQ(control<wxStaticText>(10030)->GetLabel(), "Current audio settings: master FX can NOT be used");
}

TEST(QVAudioSettingsTest, RoutingListTexts) {
  EXPECT_EQ(routingEntryTexts(-1, 0, 1), (std::vector<std::string>{"none"}));
  // With three channels the third has no partner, so it appears only as a single. The trailing
  // spaces belong to the texts and must match exactly.
  EXPECT_EQ(routingEntryTexts(-1, 3, 0),
            (std::vector<std::string>{"none", "1 + 2   ", "1 (mono) ", "2 (mono) ", "3 (mono) "}));
}

TEST(QVAudioSettingsTest, LatencyFramesTextsAndTheGuardOnBadValues) {
  struct Case {
    int ms, frames;
    char const* text;
    int slider;
  };
  // At 44.1 frames per ms, 27 ms is 1190.7 frames and becomes 1184, the multiple of 32 below it.
  // Read back, that is 26.85 ms: the label shows one decimal, and the slider rounds to 27.
  // Likewise 1 ms is 44.1 frames, cut to 32, which is 0.73 ms, and the slider still shows 1 and
  // not 0.
  for (Case c : {Case{27, 1184, "26.8 ms", 27}, Case{1, 32, "0.7 ms", 1}, Case{90, 3968, "90.0 ms", 90}}) {
    EXPECT_EQ(latencyFramesForMs(c.ms), c.frames) << c.ms;
    EXPECT_EQ(latencyText(c.frames), c.text) << c.ms;
    EXPECT_EQ(latencySliderMs(c.frames), c.slider) << c.ms;
  }
  QVPreferences store(nullptr, nullptr);
  EXPECT_EQ(latencyMsFromSetting(&store), 27) << "missing";
  EXPECT_EQ(latencyMsFromSetting(nullptr), 27);
  struct Stored {
    int value;
    int ms;
  };
  // The two ends are treated differently: 0 and negative values count as unset and give the
  // default 27, while 500 is a real wish for more and is held to the maximum of 90.
  for (Stored s : {Stored{0, 27}, Stored{-5, 27}, Stored{45, 45}, Stored{500, 90}}) {
    store.setValue("ALatency", s.value, 0, false, false);
    EXPECT_EQ(latencyMsFromSetting(&store), s.ms) << s.value;
  }
  // This replaces the number stored by the loop with a text under the same key, so the guard has
  // to cope with the wrong type as well as with a wrong value.
  store.setValue("ALatency", "fast", 0, false, false);
  EXPECT_EQ(latencyMsFromSetting(&store), 27) << "a text";
}

}  // namespace
