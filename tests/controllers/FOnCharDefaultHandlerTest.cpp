#include "controllers/QVKeyDispatch.h"

#include <gtest/gtest.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/AppFolders.h"
#include "gui/QVPreferences.h"
#include "gui_nodes/QVKeyCodes.h"
#include "main_dj/QVAppGlobals.h"
#include "main_dj/QVMainFrame.h"
#include "opengl_directx/QVVideoPreviewControl_GL.h"
#include "tests/controllers/MidiTestSupport.h"
#include "tests/gui/WxAppScope.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

namespace {

constexpr int kCommand = kModCtrl | kModCommand;  // what Ctrl gives

std::vector<int> keySlot(QVDrawNode* node, int slot) {
  int key = 0, mask = 0;
  node->getKBShortcut(slot, key, mask);
  return {key, mask};
}

ControlEvent shortcutEvent(int slot) { return {kNodeShortcut, -1, slot, -1, -1, -1}; }

// A settings store of the test's own, and the search field that takes focus.
class KeyHandlerFixture {
 public:
  KeyHandlerFixture() : store(dir.file("settings.xml").c_str(), nullptr) {
    preferences = &store;
    search()->focusable = true;
  }
  ~KeyHandlerFixture() { preferences = nullptr; }

  ShortcutTestNode* search() { return table.control("et_search"); }
  int fontAdjust() {
    int value = -99;
    store.getValue("UserInterfaceFontAdjust", value);
    return value;
  }

  TempDir dir;
  QVPreferences store;
  ShortcutNodeTable table;
};

class FOnCharDefaultHandlerTest : public testing::Test, public KeyHandlerFixture {};

TEST_F(FOnCharDefaultHandlerTest, FixedKeys) {
  struct Case {
    char const* what;
    int key, modifiers;
    bool focusesSearch;
    int fontAdjustAfter;  // from 2
  } const cases[] = {
      {"space", ' ', 0, true, 2},
      {"space with anything held", ' ', kModAlt | kModShift, true, 2},
      {"Command+f", 'f', kCommand, true, 2},
      {"Command+F", 'F', kCommand | kModShift, true, 2},
      {"Command+F as a control character", 6, kCommand, true, 2},
      {"f alone is no fixed key", 'f', 0, false, 2},
      {"-", '-', 0, false, 1},
      {"0", '0', 0, false, 0},
      {"=", '=', 0, false, 3},
      {"+", '+', 0, false, 3},
      {"shift and +", '+', kModShift, false, 3},
      {"Command and - goes to the table", '-', kCommand, false, 2},
      {"alt and + goes to the table", '+', kModAlt, false, 2},
  };
  for (Case const& c : cases) {
    store.setValue("UserInterfaceFontAdjust", 2, 0, false, false);
    table.manager.changeKBFocusToNode(nullptr);
    EXPECT_TRUE(FOnCharDefaultHandler(c.key, c.modifiers, nullptr)) << c.what;
    EXPECT_EQ(table.manager.getKBFocusNode() == search(), c.focusesSearch) << c.what;
    EXPECT_EQ(fontAdjust(), c.fontAdjustAfter) << c.what;
  }
  // What Esc does to the search is the search actions' (their own tests drive it).
  EXPECT_TRUE(FOnCharDefaultHandler(kKeyEsc, kModShift, nullptr));
}

TEST_F(FOnCharDefaultHandlerTest, KeysOutsideTheTableAreLeftToTheToolkit) {
  EXPECT_FALSE(FOnCharDefaultHandler(8000, 0, nullptr));
  EXPECT_FALSE(FOnCharDefaultHandler(' ', 32, nullptr));
  EXPECT_FALSE(FOnCharDefaultHandler(-1, 0, nullptr));
  EXPECT_TRUE(FOnCharDefaultHandler(7999, 31, nullptr)) << "the last key and mask are taken";
  setShortcutNodeManagerOverride(nullptr);
  EXPECT_FALSE(FOnCharDefaultHandler(' ', 0, nullptr)) << "no main frame";
}

TEST_F(FOnCharDefaultHandlerTest, AMappedKeyRunsTheSlotHoldingIt) {
  ShortcutTestNode* knob = table.control("deck_play_pause", 1);
  knob->setKBShortcut(0, 'j', 0);
  knob->setKBShortcut(1, 'k', kModShift);
  KB_ACTION_KEY['j'][0] = {GetActionIndex("deck_play_pause"), 1};
  KB_ACTION_KEY['k'][kModShift] = {GetActionIndex("deck_play_pause"), 1};
  KB_ACTION_KEY['x'][0] = {GetActionIndex("deck_play_pause"), 1};  // held by no slot
  EXPECT_TRUE(FOnCharDefaultHandler('k', kModShift, nullptr));
  EXPECT_TRUE(FOnCharDefaultHandler('j', 0, nullptr));
  EXPECT_TRUE(FOnCharDefaultHandler('x', 0, nullptr));
  EXPECT_TRUE(FOnCharDefaultHandler('k', 0, nullptr)) << "unmapped keys are consumed too";
  EXPECT_EQ(knob->events, (std::vector<ControlEvent>{shortcutEvent(1), shortcutEvent(0)}));
  EXPECT_TRUE(table.control("deck_play_pause", 0)->events.empty());
}

TEST_F(FOnCharDefaultHandlerTest, LearnsIntoRotatingSlotsAndRefusesSomeKeys) {
  ShortcutTestNode* first = table.control("random");
  ShortcutTestNode* second = table.control("shuffle");
  table.learn(first);
  struct Refused {
    int key, modifiers;
  } const refused[] = {{29, 0}, {'q', kModCtrl}, {'q', kCommand}, {'q', kModAlt}, {'q', kModCmd}, {'q', 28}};
  for (Refused const& r : refused) {
    EXPECT_TRUE(FOnCharDefaultHandler(r.key, r.modifiers, nullptr)) << r.key << " " << r.modifiers;
    EXPECT_EQ(keySlot(first, 0), (std::vector<int>{-1, 0})) << r.key << " " << r.modifiers;
  }
  FOnCharDefaultHandler('a', 0, nullptr);
  FOnCharDefaultHandler('b', kModShift, nullptr);
  FOnCharDefaultHandler('c', 24, nullptr);  // back to slot 0: 'a' is unmapped
  EXPECT_EQ(keySlot(first, 0), (std::vector<int>{'c', 24}));
  EXPECT_EQ(keySlot(first, 1), (std::vector<int>{'b', kModShift}));
  EXPECT_EQ(KB_ACTION_KEY['a'][0].action, -1);
  EXPECT_EQ(KB_ACTION_KEY['c'][24].action, GetActionIndex("random"));

  // Another control taking 'b' takes it from the first one.
  table.learn(second);
  FOnCharDefaultHandler('b', kModShift, nullptr);
  EXPECT_EQ(keySlot(first, 1), (std::vector<int>{-1, 0}));
  EXPECT_EQ(KB_ACTION_KEY['b'][kModShift].action, GetActionIndex("shuffle"));
  second->totalShortcutsKB = 0;
  EXPECT_FALSE(FOnCharDefaultHandler('d', 0, nullptr)) << "a control without key slots";
  table.learn(nullptr);
  table.manager.setLearnMode(true);
  EXPECT_TRUE(FOnCharDefaultHandler('d', 0, nullptr)) << "learn mode without a target";
  EXPECT_EQ(KB_ACTION_KEY['d'][0].action, -1);
}

// Keys typed for real into the main frame, through the toolkit's input simulator.
class FOnCharDefaultHandlerRealKeysTest : public testing::Test, public KeyHandlerFixture {
 protected:
  void SetUp() override {
    if (!app_.started()) GTEST_SKIP() << "no X server (run under xvfb-run)";
    if (std::getenv("VELMORANT_RUN_ALONE") == nullptr)
      GTEST_SKIP() << "types real keys: runs alone as FOnCharDefaultHandlerRealKeysTest.RunAlone";
    setShortcutNodeManagerOverride(nullptr);
    table.manager.setDefaultKeyHandler(&FOnCharDefaultHandler);
    frame_ = new QVMainFrame(table.manager, "keys", wxSize(200, 200));
    frame_->SetPosition(wxPoint(0, 0));
    frame_->Show();
    frame_->Raise();
    MainFrame = frame_;
    settle();
    frame_->skinCanvas()->SetFocus();
    settle();
  }
  void TearDown() override {
    MainFrame = nullptr;
    if (frame_ != nullptr) frame_->Destroy();
    settle();
  }
  static void settle() {
    for (int i = 0; i < 20; ++i) {
      wxYield();
      wxMilliSleep(10);
    }
  }
  void type(int key, int modifiers = 0) {
    wxUIActionSimulator simulator;
    ASSERT_TRUE(simulator.Char(key, modifiers));
    settle();
  }

  WxAppScope app_;
  QVMainFrame* frame_ = nullptr;
};

TEST_F(FOnCharDefaultHandlerRealKeysTest, TypedKeysReachTheHandler) {
  type(WXK_SPACE);
  EXPECT_EQ(table.manager.getKBFocusNode(), search()) << "space";
  table.manager.changeKBFocusToNode(nullptr);
  type('f', wxMOD_CONTROL);
  EXPECT_EQ(table.manager.getKBFocusNode(), search()) << "Ctrl+F";
  table.manager.changeKBFocusToNode(nullptr);

  store.setValue("UserInterfaceFontAdjust", 0, 0, false, false);
  type('=');
  type('=');
  EXPECT_EQ(fontAdjust(), 2);
  type('-');
  EXPECT_EQ(fontAdjust(), 1);
  type('0');
  EXPECT_EQ(fontAdjust(), 0);
  type('+', wxMOD_SHIFT);
  EXPECT_EQ(fontAdjust(), 1);

  // Learning from typed keys: Alt and Ctrl are refused, a plain key is learned and then runs.
  ShortcutTestNode* pad = table.control("shuffle");
  table.learn(pad);
  type('q', wxMOD_ALT);
  type('q', wxMOD_CONTROL);
  EXPECT_EQ(keySlot(pad, 0), (std::vector<int>{-1, 0}));
  type('q');
  EXPECT_EQ(keySlot(pad, 0), (std::vector<int>{'q', 0}));
  table.learn(nullptr);
  type('q');
  EXPECT_EQ(pad->events, (std::vector<ControlEvent>{shortcutEvent(0)}));
}

}  // namespace
