// Choosing and loading skins by catalogue key, over skins written by the test and a stand-in
// main window that records its toolkit calls (and checks they come on the main thread).
#include "gui_nodes/QVSkinSelection.h"

#include <gtest/gtest.h>
#include <wx/app.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "gui/QVMainThread.h"
#include "gui/QVPreferences.h"
#include "gui_nodes/QVNodeManager.h"
#include "gui_nodes/QVSkinScriptScope.h"
#include "gui_nodes/QVSkinWindow.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SkinFiles.h"
#include "tests/support/TempDir.h"
#include "tests/support/gl/GuiTestRunner.h"

namespace {

// Global because the violation handler is a lambda without captures. SetUp empties it for each
// test.
std::vector<std::string> violations;

// Stands in for the main window. Calls that change the window go into one ordered list, messages
// into another, so a test can compare the whole sequence of window work exactly.
class FakeWindow : public QVSkinWindow {
 public:
  void displayMode(int& width, int& height) const override {
    width = displayWidth;
    height = displayHeight;
  }
  QVNodeManager& nodeManager() override { return manager; }
  void fitClientToSkin(int width, int height) override {
    record("fit " + std::to_string(width) + "x" + std::to_string(height));
    // Fitting the window to a skin also ends full screen, so a skin loaded afterwards has to ask
    // for it again.
    fullScreen = false;
  }
  bool isShown() const override { return shown; }
  bool isFullScreen() const override { return fullScreen; }
  void enterFullScreen() override {
    record("fullscreen");
    fullScreen = true;
  }
  void centreOnScreen() override { record("centre"); }
  void showWindow() override {
    record("show");
    shown = true;
  }
  void repaint() override { record("repaint"); }
  void showMessage(std::string const& text) override {
    assertMainThread("message");
    messages.push_back(text);
  }

  // The thread is checked before the call is stored, and both happen in the order the selection
  // makes its calls. The text must be read for the check before it is moved into the list.
  void record(std::string call) {
    assertMainThread(call.c_str());
    calls.push_back(std::move(call));
  }

  // The default display has the image size of two of the test skins, 1440 x 900, so full screen is
  // possible for them unless a test changes it.
  int displayWidth = 1440;
  int displayHeight = 900;
  bool shown = false;
  bool fullScreen = false;
  QVNodeManager manager;
  std::vector<std::string> calls;
  std::vector<std::string> messages;
};

// Lets the plain callback below reach the fixture's selection. It is null outside a running test,
// and also while the preferences are built before the selection exists.
QVSkinSelection* currentSelection = nullptr;

// Plays the part of the application's settings callback: a write to the skin setting loads that
// skin, and other settings are ignored. This is how changeSkin and a plain setValue end up in
// loadSkin.
void onSetting(void*, char const* name, QVPreferenceType, int, float, char const* text, bool, bool) {
  if (currentSelection != nullptr && std::string(name) == QVSkinSelection::kSettingName) currentSelection->loadSkin(text);
}

// A skin file is its catalogue descriptor and its layout at once; each skin places one custom
// group named after it, so a test sees which skin runs.
std::string skinFile(std::string const& name, std::string const& marker, int imageWidth, int imageHeight,
                     std::string const& image) {
  // The declared aspect ratio is fixed at 1.6, so callers have to pass sizes that match it, such
  // as 1440 x 900, 1280 x 800 or 2880 x 1800.
  return "<skin targetversion=\"3\" skinname=\"" + name + "\" screenwidth=\"" + std::to_string(imageWidth) +
         "\" screenheight=\"" + std::to_string(imageHeight) +
         "\">\n<aspectratios_supported><aspectratio_supported name=\"wide\" aspectratio=\"1.6\">"
         "<image name=\"" + image + "\" resolutionx=\"" + std::to_string(imageWidth) + "\" resolutiony=\"" +
         std::to_string(imageHeight) + "\"/></aspectratio_supported></aspectratios_supported>\n"
         "<window action=\"main\"><group action=\"" + marker + "\"/></window>\n</skin>\n";
}

// Members are built in the order they depend on each other: the folder first, then the window and
// the preferences, and last the selection that refers to both.
class QVSkinSelectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setMainThreadViolationHandler([](char const* what) { violations.emplace_back(what); });
    violations.clear();
    // The folder skins-zelk is listed for the selection but never created, which gives the scan a
    // missing folder to skip.
    std::filesystem::create_directories(dir.path() / "skins");
    std::filesystem::create_directories(dir.path() / "user");
    addSkin("skins/v1.xml", skinFile("Velmorant 1", "_v1", 1440, 900, "v1.png"), "skins/v1.png", 1440, 900);
    addSkin("skins/dark.xml", skinFile("Dark", "_dark", 1440, 900, "dark.png"), "skins/dark.png", 1440, 900);
    // The file name contains "dark" while the skin is called Blue, so a search by file name and
    // one by skin name give different answers.
    addSkin("skins/darkblue.xml", skinFile("Blue", "_blue", 1280, 800, "blue.png"), "skins/blue.png", 1280, 800);
    addSkin("user/huge.xml", skinFile("Huge", "_huge", 2880, 1800, "huge.png"), "user/huge.png", 2880, 1800);
    // The first hook counts how often the script engine is started, which tells a test how many
    // times a skin was really loaded.
    window.manager.setSkinScriptHooks({[this](std::string const&) { ++scriptInits; }, nullptr, nullptr, nullptr});
    window.manager.initializeAllNodes();
    currentSelection = &selection;
    selection.scanAllSkins([this](std::vector<std::string> const& keys) { boxes.push_back(keys); });
  }
  // Both globals are cleared before the members go away, so no late callback can reach a selection
  // that is gone.
  void TearDown() override {
    currentSelection = nullptr;
    setMainThreadViolationHandler(nullptr);
  }

  void addSkin(std::string const& file, std::string const& text, std::string const& image, int w, int h) {
    writeFileText(dir.file(file), text);
    ASSERT_TRUE(writeSkinPng(dir.file(image), w, h));
  }
  // True when the group named after the skin exists in the node manager, which the layout creates
  // on loading.
  bool runs(char const* marker) const { return window.manager.getExtraNode(marker, -1) != nullptr; }

  TempDir dir;
  FakeWindow window;
  QVPreferences preferences{dir.file("prefs.xml").c_str(), onSetting};
  QVSkinSelection selection{window,
                            preferences,
                            {{dir.file("skins"), nullptr},
                             {dir.file("skins-zelk"), "[zelk]"},
                             {dir.file("user"), "[u]"}}};
  std::vector<std::vector<std::string>> boxes;
  int scriptInits = 0;
};

// The keys come back sorted, and a folder's tag is part of the key, as in "Huge [u]". The file
// written after the first scan stays unknown, so the total remains 4.
TEST_F(QVSkinSelectionTest, ScansOnceSkippingMissingFolders) {
  std::vector<std::string> const keys = {"Blue", "Dark", "Huge [u]", "Velmorant 1"};
  ASSERT_EQ(boxes, std::vector<std::vector<std::string>>{keys});
  writeFileText(dir.file("skins/later.xml"), skinFile("Later", "_l", 1440, 900, "v1.png"));
  selection.scanAllSkins([this](std::vector<std::string> const& k) { boxes.push_back(k); });
  EXPECT_EQ(boxes.size(), 1u) << "a second scan does nothing, the box included";
  EXPECT_EQ(selection.catalogue().getTotalSkins(), 4);
}

TEST_F(QVSkinSelectionTest, StandardFoldersAreTheResourceFoldersAndTheUsersOwn) {
  setenv("VELMORANT_RESOURCES_DIR", dir.path().c_str(), 1);
  std::vector<QVSkinSelection::Folder> const folders = QVSkinSelection::standardFolders("/home/me/Skins/");
  // The variable belongs to the whole process, so it is removed before the first assertion that
  // could end the test early.
  unsetenv("VELMORANT_RESOURCES_DIR");
  ASSERT_EQ(folders.size(), 4u);
  std::string const base = dir.path().string();
  EXPECT_EQ(folders[0].path, base + "/skins");
  EXPECT_EQ(folders[0].tag, nullptr);
  EXPECT_EQ(folders[1].path, base + "/skins-zelk");
  EXPECT_STREQ(folders[1].tag, "[zelk]");
  EXPECT_EQ(folders[2].path, base + "/skins-tulen");
  EXPECT_STREQ(folders[2].tag, "[tulen]");
  // The slash at the end of the given folder is dropped.
  EXPECT_EQ(folders[3].path, "/home/me/Skins");
  EXPECT_STREQ(folders[3].tag, "[u]");
}

// An unknown key is no error for the user: the default loads without a message. The window isn't
// shown yet, so it is centred and shown, not put in full screen, even though the display matches
// the image.
TEST_F(QVSkinSelectionTest, AnUnknownKeyLoadsTheDefaultAndShowsTheWindow) {
  EXPECT_EQ(selection.getDefaultSkin(), "Velmorant 1");
  ASSERT_TRUE(selection.loadSkin("Gone [u]"));
  EXPECT_TRUE(runs("_v1"));
  EXPECT_EQ(window.calls, (std::vector<std::string>{"fit 1440x900", "centre", "show"}));
  EXPECT_TRUE(window.messages.empty());
}

// The image fits the larger display in the second half too, but only an exact match takes full
// screen. The window was already placed, so the reload just fits and repaints it.
TEST_F(QVSkinSelectionTest, FullScreenOnlyWhenTheDisplayIsTheImageSize) {
  window.shown = true;
  ASSERT_TRUE(selection.loadSkin("Dark"));
  EXPECT_EQ(window.calls, (std::vector<std::string>{"fit 1440x900", "fullscreen"}));
  window.calls.clear();
  window.displayWidth = 1600;
  window.displayHeight = 1000;
  ASSERT_TRUE(selection.loadSkin("Dark"));
  EXPECT_EQ(window.calls, (std::vector<std::string>{"fit 1440x900", "repaint"})) << "a placed window stays in place";
}

// The application shows its window before the first skin: that skin is centred, the reloads
// after it leave the window where it is.
TEST_F(QVSkinSelectionTest, OnlyTheFirstSkinCentresAWindowAlreadyShown) {
  window.shown = true;
  window.displayWidth = 1600;
  window.displayHeight = 1000;
  ASSERT_TRUE(selection.loadSkin("Dark"));
  EXPECT_EQ(window.calls, (std::vector<std::string>{"fit 1440x900", "centre", "repaint"}));
  window.calls.clear();
  ASSERT_TRUE(selection.loadSkin("Dark"));
  EXPECT_EQ(window.calls, (std::vector<std::string>{"fit 1440x900", "repaint"}));
}

// The one variant of this skin is 2880 x 1800, too large for the 1440 x 900 display. The load
// fails before the running skin is touched.
TEST_F(QVSkinSelectionTest, NoFittingVariantKeepsTheRunningSkin) {
  ASSERT_TRUE(selection.loadSkin("Dark"));
  EXPECT_FALSE(selection.loadSkin("Huge [u]"));
  EXPECT_TRUE(runs("_dark"));
  EXPECT_EQ(window.messages, std::vector<std::string>{QVSkinSelection::kNoSuitableImage});
}

TEST_F(QVSkinSelectionTest, ABrokenLayoutFallsBackToTheDefaultAtStartUpAndChangesNothingLater) {
  // The file is broken after the scan, so the key is still in the catalogue and the failure comes
  // from the layout. With no skin running the default takes over, and the message names the file
  // and the line.
  writeFileText(dir.file("skins/dark.xml"), "<skin targetversion=\"3\">\n<window>\n");
  ASSERT_TRUE(selection.loadSkin("Dark"));
  EXPECT_TRUE(runs("_v1"));
  ASSERT_EQ(window.messages.size(), 1u);
  EXPECT_NE(window.messages[0].find(dir.file("skins/dark.xml") + "' (line "), std::string::npos) << window.messages[0];

  window.calls.clear();
  // Now a skin is running, so the same failure leaves both the nodes and the window alone and just
  // adds a second message.
  EXPECT_FALSE(selection.loadSkin("Dark"));
  EXPECT_TRUE(runs("_v1")) << "a running skin stays";
  EXPECT_TRUE(window.calls.empty());
  EXPECT_EQ(window.messages.size(), 2u);
}

// Both images vanish after the scan, so the requested skin and then the default fail. The last
// message says that no skin is loaded, and the window is neither fitted nor shown.
TEST_F(QVSkinSelectionTest, NoSkinLoadedWhenTheDefaultFailsToo) {
  std::filesystem::remove(dir.file("skins/dark.png"));
  std::filesystem::remove(dir.file("skins/v1.png"));
  EXPECT_FALSE(selection.loadSkin("Dark"));
  EXPECT_FALSE(window.manager.isSkinLoaded());
  ASSERT_FALSE(window.messages.empty());
  EXPECT_EQ(window.messages.back(), QVSkinSelection::kNoSkinLoaded);
  EXPECT_TRUE(window.calls.empty());
}

// "dark" is contained in two file names, and the exact one wins. "kblu" matches only inside
// darkblue. The setting stores the catalogue key "Dark", not the text that was searched for.
TEST_F(QVSkinSelectionTest, ChangeSkinPrefersTheExactFileNameAndGoesThroughTheSetting) {
  LogCapture log;
  ASSERT_TRUE(selection.changeSkin("dark"));
  EXPECT_TRUE(runs("_dark")) << "dark.xml, not darkblue.xml";
  char stored[TQVSetting::kTextBytes] = {};
  ASSERT_TRUE(preferences.getValue(QVSkinSelection::kSettingName, stored, sizeof stored));
  EXPECT_STREQ(stored, "Dark");
  ASSERT_TRUE(selection.changeSkin("kblu"));
  EXPECT_TRUE(runs("_blue"));
  EXPECT_FALSE(selection.changeSkin("nothing-like-it"));
  EXPECT_EQ(log.lines("ERROR - skin 'nothing-like-it' was NOT found"), 1);
  EXPECT_EQ(log.lines("yes, skin 'dark' [Dark] was found"), 1);
}

// The write reaches loadSkin while a script scope is open, so the load is put off. The end of the
// nested scope must not trigger it, since the outer script is still running. The outermost scope's
// end loads the skin, exactly once.
TEST_F(QVSkinSelectionTest, AScriptsOwnSkinWriteWaitsUntilTheScriptReturns) {
  ASSERT_TRUE(selection.loadSkin("Dark"));
  int const before = scriptInits;
  {
    QVSkinScriptScope script;
    preferences.setValue(QVSkinSelection::kSettingName, "Velmorant 1", 0, false, false);
    {
      QVSkinScriptScope nested;
    }
    EXPECT_EQ(scriptInits, before) << "the running engine is not replaced under the script";
    EXPECT_TRUE(runs("_dark"));
  }
  EXPECT_EQ(scriptInits, before + 1);
  EXPECT_TRUE(runs("_v1"));
}

TEST_F(QVSkinSelectionTest, AChangeFromAnotherThreadDoesItsWindowWorkOnTheMainThread) {
  // The program's main runs the toolkit: a second start here would leave its first modules behind.
  SKIP_WITHOUT_TOOLKIT();
  ASSERT_TRUE(isMainThread());
  window.shown = true;
  std::thread renderThread([this] { EXPECT_TRUE(selection.changeSkin("darkblue")); });
  // The join comes before the checks, so the layout work of the other thread is finished when they
  // read it.
  renderThread.join();
  EXPECT_TRUE(runs("_blue")) << "the layout loads on the asking thread";
  EXPECT_TRUE(window.calls.empty()) << "the window waits for the main thread";
  // Runs the window work queued by the other thread. Until this call the list of window calls
  // stays empty.
  wxTheApp->ProcessPendingEvents();
  EXPECT_EQ(window.calls, (std::vector<std::string>{"fit 1280x800", "centre", "repaint"})) << "the first skin";
  // The message is only evaluated when the check fails, so front() is never called on an empty
  // list.
  EXPECT_TRUE(violations.empty()) << violations.front();
}

}  // namespace
