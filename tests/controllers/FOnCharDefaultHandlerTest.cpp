/*
 * Keys are passed straight to the default key handler, and the tests check its return value
 * together with what changed: keyboard focus, the font setting, the events of a control or the
 * shortcut tables. True means the key was consumed, false that it is left to the toolkit. Outside
 * learn mode a key is either a fixed one or looked up in the table by key and modifiers; in learn
 * mode it is stored for the target control instead. The fixture supplies the store, the node
 * manager and the controls, and each test sets up the mappings it needs.
 */
#include "controllers/QVKeyDispatch.h"

#include <gtest/gtest.h>

#include <vector>

#include "controllers/QVControllerHost.h"
#include "tests/controllers/KeyHandlerFixture.h"

namespace {

using namespace keyhandlertest;

// The handler reaches the store through the controller host, here one of the test's own.
class FOnCharDefaultHandlerTest : public testing::Test, public KeyHandlerFixture {
 protected:
  // The lambda captures nothing, so it finds the store through the static pointer, which has to be
  // set for as long as the host is registered.
  void SetUp() override {
    current = &store;
    registerControllerHost({.preferences = [] { return current; }});
  }
  void TearDown() override {
    // The host goes first, so nothing can ask for preferences once the pointer is null.
    registerControllerHost({});
    current = nullptr;
  }
  static inline QVPreferences* current = nullptr;
};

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
    // Both results are reset for each row, or a focus or font size left by the row before could
    // pass for this one's. Starting at 2 makes every change visible: '-' gives 1, '=' gives 3 and
    // '0' gives 0.
    store.setValue("UserInterfaceFontAdjust", 2, 0, false, false);
    table.manager.changeKBFocusToNode(nullptr);
    // True for the table rows as well, although nothing is mapped there.
    EXPECT_TRUE(FOnCharDefaultHandler(c.key, c.modifiers, nullptr)) << c.what;
    EXPECT_EQ(table.manager.getKBFocusNode() == search(), c.focusesSearch) << c.what;
    EXPECT_EQ(fontAdjust(), c.fontAdjustAfter) << c.what;
  }
  // What Esc does to the search is the search actions' (their own tests drive it).
  EXPECT_TRUE(FOnCharDefaultHandler(kKeyEsc, kModShift, nullptr));
}

// Key and modifiers index the shortcut table, so 8000, a mask of 32 and -1 must be turned away
// before the lookup.
TEST_F(FOnCharDefaultHandlerTest, KeysOutsideTheTableAreLeftToTheToolkit) {
  EXPECT_FALSE(FOnCharDefaultHandler(8000, 0, nullptr));
  EXPECT_FALSE(FOnCharDefaultHandler(' ', 32, nullptr));
  EXPECT_FALSE(FOnCharDefaultHandler(-1, 0, nullptr));
  EXPECT_TRUE(FOnCharDefaultHandler(7999, 31, nullptr)) << "the last key and mask are taken";
  setShortcutNodeManagerOverride(nullptr);
  EXPECT_FALSE(FOnCharDefaultHandler(' ', 0, nullptr)) << "no main frame";
}

// The table names the control, but the control's own slots decide which shortcut event it gets.
// 'k' with shift sits in slot 1 and 'j' in slot 0, so the events come as 1, then 0; 'x' finds the
// control but no slot, and is consumed without an event.
TEST_F(FOnCharDefaultHandlerTest, AMappedKeyRunsTheSlotHoldingIt) {
  ShortcutTestNode* knob = table.control("deck_play_pause", 1);
  knob->setKBShortcut(0, 'j', 0);
  knob->setKBShortcut(1, 'k', kModShift);
  shortcutTables().keys['j'][0] = {GetActionIndex("deck_play_pause"), 1};
  shortcutTables().keys['k'][kModShift] = {GetActionIndex("deck_play_pause"), 1};
  shortcutTables().keys['x'][0] = {GetActionIndex("deck_play_pause"), 1};  // held by no slot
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
    // {-1, 0} is an empty slot: a refused key is consumed but not learned.
    EXPECT_EQ(keySlot(first, 0), (std::vector<int>{-1, 0})) << r.key << " " << r.modifiers;
  }
  FOnCharDefaultHandler('a', 0, nullptr);
  FOnCharDefaultHandler('b', kModShift, nullptr);
  // With two slots 'a' goes to 0, 'b' to 1 and 'c' to 0 again. Clearing the table entry of 'a'
  // matters as much as the slot, or the old key would still lead to this control. Mask 24 is
  // accepted where 28 was refused.
  FOnCharDefaultHandler('c', 24, nullptr);  // back to slot 0: 'a' is unmapped
  EXPECT_EQ(keySlot(first, 0), (std::vector<int>{'c', 24}));
  EXPECT_EQ(keySlot(first, 1), (std::vector<int>{'b', kModShift}));
  EXPECT_EQ(shortcutTables().keys['a'][0].action, -1);
  EXPECT_EQ(shortcutTables().keys['c'][24].action, GetActionIndex("random"));

  // Another control taking 'b' takes it from the first one.
  table.learn(second);
  // Both sides must change: the table entry now names "shuffle", and the first control's slot is
  // emptied so that it no longer claims the key.
  FOnCharDefaultHandler('b', kModShift, nullptr);
  EXPECT_EQ(keySlot(first, 1), (std::vector<int>{-1, 0}));
  EXPECT_EQ(shortcutTables().keys['b'][kModShift].action, GetActionIndex("shuffle"));
  second->totalShortcutsKB = 0;
  EXPECT_FALSE(FOnCharDefaultHandler('d', 0, nullptr)) << "a control without key slots";
  table.learn(nullptr);
  // Learn mode is switched on by hand here because there is no target; the key is swallowed and
  // nothing is stored.
  table.manager.setLearnMode(true);
  EXPECT_TRUE(FOnCharDefaultHandler('d', 0, nullptr)) << "learn mode without a target";
  EXPECT_EQ(shortcutTables().keys['d'][0].action, -1);
}

}  // namespace
