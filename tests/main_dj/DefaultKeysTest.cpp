// The keyboard shortcuts a first start maps from the resources, typed through the default key
// handler into the default skin on the real engine; the user's own file once there is one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "actions_dj/ActionVocabulary.h"
#include "common/AppFolders.h"
#include "controllers/QVShortcutFiles.h"
#include "controllers/QVShortcutTables.h"
#include "dsp/deck/CSoundSource.h"
#include "gui_nodes/QVDrawNode.h"
#include "tests/main_dj/DeckActionsFixture.h"
#include "tests/support/DeckProbe.h"
#include "tests/support/EngineSounds.h"
#include "tests/support/TestPaths.h"

namespace {

using namespace enginesounds;

// A file that cannot be opened gives an empty string, which the caller has to check.
std::string readDefaultKeys(std::string const& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Counts over every key and every entry kept for it; a negative action marks an unused entry.
int mappedKeyCount() {
  int count = 0;
  for (auto const& row : shortcutTables().keys)
    for (TQVKeyMapping const& entry : row) count += entry.action >= 0 ? 1 : 0;
  return count;
}

// Adds the shortcut tables to the deck fixture. They are global, so they are emptied both before
// and after each test, and the manager override is withdrawn before the manager itself goes.
class DefaultKeysTest : public DeckActionsFixture {
 protected:
  void SetUp() override {
    DeckActionsFixture::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so it is checked
    // here before going on without a skin.
    if (IsSkipped() || HasFatalFailure()) return;
    ::setenv(kResourcesDirVariable, testpaths::builtResources().c_str(), 1);
    clearShortcutTables();
    setShortcutNodeManagerOverride(&manager);
  }
  void TearDown() override {
    setShortcutNodeManagerOverride(nullptr);
    clearShortcutTables();
    ::unsetenv(kResourcesDirVariable);
    DeckActionsFixture::TearDown();
  }
  void loadTone(int deck) {
    // One file per deck, so loading the second deck does not overwrite the first one's track.
    std::string const path = dir.file("tone" + std::to_string(deck) + ".wav");
    ASSERT_TRUE(writeWav(path, 20 * kRate, [](int f) { return tone(f, 440.0, 0.5f); }));
    loadDeck(deck, path);
  }
  // A key as the main frame hands it over when no focused control takes it.
  void type(int key) {
    manager.actionRouteKeyboard(key, 0);
    listen(0.05);  // the deck takes its requests on the audio thread
  }
  int playing(int deck) { return DeckProbe(engine->deck(deck)).state().transport.playing; }
  int keyIn(char const* action, int deck, int slot = 0) {
    int key = -1, modifiers = 0;
    control(action, deck)->getKBShortcut(slot, key, modifiers);
    return key;
  }

  // Can use dir in its initializer because base class members are constructed first.
  std::string userFile = dir.file("shortcuts_kb.xml");
};

TEST_F(DefaultKeysTest, AFirstStartMapsEveryDefaultKeyAndTheyDriveTheDecks) {
  ASSERT_FALSE(std::filesystem::exists(userFile));
  FLoadShortcuts_KB_OrDefaults(userFile.c_str());
  std::string const defaults = readDefaultKeys(defaultShortcutsPath_KB());
  ASSERT_FALSE(defaults.empty()) << "the build lays out " << defaultShortcutsPath_KB();
  int rows = 0;
  // The space after the name keeps longer element names out of the count.
  for (size_t at = defaults.find("<key "); at != std::string::npos; at = defaults.find("<key ", at + 1)) ++rows;
  EXPECT_EQ(mappedKeyCount(), rows) << "every default row names a control of the default skin and a key of its own";
  EXPECT_EQ(control("deck_play_pause", 0)->shortcutsHint.toStdString(), "Shortcuts: x ") << "the hint shows the key";

  loadTone(0);
  loadTone(1);
  type('x');
  EXPECT_EQ(playing(0), 1) << "x plays deck A";
  EXPECT_EQ(playing(1), 0);
  type('m');
  EXPECT_EQ(playing(1), 1) << "m plays deck B";
  type('x');
  EXPECT_EQ(playing(0), 0) << "x again pauses deck A";
  EXPECT_EQ(playing(1), 1);

  // Moves deck B away from the start, so that a cue set now is above 0 and can be told from an
  // unset one, which reads 0.
  listen(1.0);
  type('6');  // deck B's first hot cue, unset: takes the position
  EXPECT_GT(engine->deck(1).getCuePos(0), 0);
  EXPECT_EQ(engine->deck(0).getCuePos(0), 0);

  int const pitch = DeckProbe(engine->deck(0)).state().transport.pitch;
  type('s');
  EXPECT_GT(DeckProbe(engine->deck(0)).state().transport.pitch, pitch) << "s: deck A faster";
  // Typed twice because one step down would at best undo the step up from s; the second has to
  // bring the pitch below where it began.
  type('a');
  type('a');
  EXPECT_LT(DeckProbe(engine->deck(0)).state().transport.pitch, pitch) << "a: deck A slower";
}

TEST_F(DefaultKeysTest, TheUsersFileAloneHoldsOnceThereIsOne) {
  struct Case {
    char const* rows;
    int playKey;  // deck A's play key read back, -1 for none
  } const cases[] = {
      {"<shortcut_kb action=\"deck_play_pause\" deck=\"0\" keys=\"1\"><key code=\"107\" shift=\"0\" /></shortcut_kb>",
       'k'},
      {"", -1},  // every key cleared: they stay cleared
  };
  for (Case const& c : cases) {
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // it is loaded.
    std::ofstream(userFile) << "<settings version=\"2\">\n" << c.rows << "</settings>\n";
    clearShortcutTables();
    // The control keeps its own copy of the key beside the tables. Without this reset the second
    // case could read back the k of the first.
    control("deck_play_pause", 0)->setKBShortcut(0, -1, 0);
    FLoadShortcuts_KB_OrDefaults(userFile.c_str());
    EXPECT_EQ(keyIn("deck_play_pause", 0), c.playKey) << c.rows;
    EXPECT_EQ(mappedKeyCount(), c.playKey < 0 ? 0 : 1) << "no default joins the user's keys: " << c.rows;
  }
}

TEST_F(DefaultKeysTest, ALearnedKeyIsSavedAndReadBackWithTheDefaults) {
  FLoadShortcuts_KB_OrDefaults(userFile.c_str());
  // With learn mode on and a target set, the next key is assigned to the target instead of running
  // its action. Both are switched off again before saving, so the k typed at the end plays the
  // deck.
  manager.setLearnMode(true);
  manager.setLearnTarget(control("deck_play_pause", 0));
  type('k');
  manager.setLearnMode(false);
  manager.setLearnTarget(nullptr);
  FSaveShortcuts_KB(userFile.c_str());

  // The next start: empty tables and controls, the user's file there.
  clearShortcutTables();
  // Empties the slots checked below, so the keys read back can only come from the saved file.
  for (char const* action : {"deck_play_pause", "deck_cue"})
    for (int deck : {0, 1}) control(action, deck)->setKBShortcut(0, -1, 0);
  FLoadShortcuts_KB_OrDefaults(userFile.c_str());
  EXPECT_EQ(keyIn("deck_play_pause", 0), 'k') << "learned";
  EXPECT_EQ(keyIn("deck_play_pause", 1), 'm') << "a default kept";
  EXPECT_EQ(keyIn("deck_cue", 0), 'z');
  // The learned k took the slot that x held, so x must not come back from the defaults on this
  // second load.
  EXPECT_EQ(shortcutTables().keys['x'][0].action, -1) << "the replaced key maps nothing";
  loadTone(0);
  type('k');
  EXPECT_EQ(playing(0), 1) << "the learned key plays deck A";
}

}  // namespace
