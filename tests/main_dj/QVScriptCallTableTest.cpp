// The script call table over a bound node table: rows against a golden table transcribed from
// the call description, how a call's arguments resolve, and what reaches the controls.
#include "main_dj/script/QVScriptCallTable.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "actions_dj/ActionVocabulary.h"
#include "gui_nodes/QVNodeButton.h"
#include "gui_nodes/QVNodeSliderKnob.h"
#include "main_dj/script/QVScriptCallFunctions.h"
#include "main_dj/script/QVScriptNodes.h"
#include "main_dj/frame/QVSkinControls.h"
#include "tests/main_dj/BindingHarness.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestPaths.h"

namespace {

// Makes the harness's node table the skin's current one, so that executeCallDj and skinControlAs
// work on the same nodes the tests inspect. What the handlers receive is read back from the static
// list behind BindingHarness::calls(), which SetUp empties because it outlives a single test.
class QVScriptCallTableTest : public testing::Test {
 protected:
  void SetUp() override {
    harness_.bindAll();
    setSkinNodeManager(&harness_.manager);
    BindingHarness::calls().clear();
  }
  // The global manager pointer has to be cleared while harness_ still exists; the fixture and its
  // members are destroyed right after TearDown.
  void TearDown() override { setSkinNodeManager(nullptr); }

  // Runs a call as the script's call() passes it: the name, then integers.
  void call(char const* name, std::vector<int> const& integers = {}) {
    // The name counts in the second parameter but is not in the integer array: {1, 127} gives 3
    // and 2, an empty list 1 and 0.
    executeCallDj(name, static_cast<int>(integers.size()) + 1, integers.data(), static_cast<int>(integers.size()));
  }
  std::vector<HandlerCall>& calls() { return BindingHarness::calls(); }

  BindingHarness harness_;
};

}  // namespace

// The golden table was transcribed from the call description once, row by row; the code's
// table was typed separately. Any difference in a name, kind, global flag, minimum or default
// shows up here.
TEST_F(QVScriptCallTableTest, RowsMatchTheGoldenTable) {
  std::filesystem::path const golden = std::filesystem::path(testpaths::dataDir()) / "main_dj" / "script_calls.golden";
  std::ostringstream actual;
  // A row added or lost shifts the index printed for the rows after it, so a wrong total ends the
  // test before the comparison.
  ASSERT_EQ(getCallDjFunctionsTotal(), 238);
  for (int i = 0; i < getCallDjFunctionsTotal(); ++i) {
    TCallDjEntry const& row = getCallDjFunctions()[i];
    // One text line per row: index, name, kind, global flag, minimum, default. The function, the
    // control and parameterCount are not part of the golden text, so the loop checks them itself.
    actual << i << ' ' << row.name << ' ' << row.kind << ' ' << row.global << ' ' << row.minimumArguments << ' '
           << row.defaultValue << '\n';
    // Every row either has a function or names a control that exists.
    EXPECT_TRUE(row.function != nullptr || GetActionIndex(row.control) != 0) << row.name;
    EXPECT_EQ(row.parameterCount, row.global != 0 ? 1 : 3) << row.name;
  }
  std::string const differences = testpaths::differenceFromGolden(golden.string(), actual.str());
  if (!differences.empty()) FAIL() << "rows differ from " << golden << "; see " << differences;
}

// An expected entry stands for one press, and its deck is compared with the deck the handler got:
// {1} must give one press on deck 1, {7, 127} none.
TEST_F(QVScriptCallTableTest, PerDeckCallsTakeTheDeckFirstAndIgnoreDecksAboveOne) {
  struct Case {
    std::vector<int> integers;
    std::vector<HandlerCall> expected;
  };
  // A press and release through the play button's note on: the button's left-down handler.
  for (Case const& c : {
           Case{{0}, {{"FDeck_PlayPause", 1, 0, 0}}},
           Case{{1}, {{"FDeck_PlayPause", 1, 0, 1}}},
           Case{{-5}, {{"FDeck_PlayPause", 1, 0, 0}}},  // a negative deck counts as deck A
           Case{{2}, {}},
           Case{{7, 127}, {}},
       }) {
    LogCapture log;
    calls().clear();
    call("deckPlayPause", c.integers);
    std::vector<HandlerCall> pressed;
    // The list may also hold other handlers set off by the press and release, so the play
    // handler's entries are picked out before counting.
    for (HandlerCall const& h : calls()) {
      if (h.handler == "FDeck_PlayPause") pressed.push_back(h);
    }
    ASSERT_EQ(pressed.size(), c.expected.size()) << c.integers[0];
    if (!pressed.empty()) { EXPECT_EQ(pressed[0].deck, c.expected[0].deck) << c.integers[0]; }
    // A deck out of range is dropped silently. It is no case of bad parameters, since the name is
    // known and enough integers were given.
    EXPECT_EQ(log.lines("unknown or bad params"), 0);
  }
}

TEST_F(QVScriptCallTableTest, UnknownNamesAndTooFewArgumentsAreLoggedWithTheirCount) {
  struct Case {
    char const* name;
    std::vector<int> integers;
    char const* line;
  };
  // The logged count is of the integers, without the name: {1} gives 1. A name the table lacks is
  // logged with 0, although two integers came along with it.
  for (Case const& c : {
           Case{"deckPlayPause", {}, "js function 'deckPlayPause' (0 params) unknown or bad params"},
           Case{"setCrossfader", {}, "js function 'setCrossfader' (0 params) unknown or bad params"},
           Case{"setDeckVolume", {1}, "js function 'setDeckVolume' (1 params) unknown or bad params"},
           Case{"noSuchCall", {1, 2}, "js function 'noSuchCall' (0 params) unknown or bad params"},
       }) {
    LogCapture log;
    call(c.name, c.integers);
    EXPECT_EQ(log.lines(c.line), 1) << c.name << '\n' << log.text();
  }
  // One integer is fewer than setDeckVolume needs, so the 1 must not be taken for a volume: the
  // knob keeps its position.
  auto* volume = skinControlAs<QVNodeSliderKnob>(GetActionIndex("deck_volume"), 1);
  int const before = volume->GetPos();
  call("setDeckVolume", {1});
  EXPECT_EQ(volume->GetPos(), before);
}

TEST_F(QVScriptCallTableTest, MovesReachTheSliderAsAControllerValue) {
  auto* crossfader = skinControlAs<QVNodeSliderKnob>(GetActionIndex("crossfader"), -1);
  ASSERT_NE(crossfader, nullptr);
  // 127 and 0 are the ends of the controller range and have to land exactly on the slider's own
  // max and min, whatever those are.
  call("setCrossfader", {127});
  EXPECT_EQ(crossfader->GetPos(), crossfader->max);
  call("setCrossfader", {0});
  EXPECT_EQ(crossfader->GetPos(), crossfader->min);
  // Calling back() on an empty vector is undefined, so an empty list has to end the test here.
  ASSERT_FALSE(calls().empty());
  EXPECT_EQ(calls().back().handler, "FCrossFaderTrack");  // the slider's user-changed slot

  auto* volume = skinControlAs<QVNodeSliderKnob>(GetActionIndex("deck_volume"), 1);
  // Deck A's knob is watched too, to show that the deck argument picks one slot of the action and
  // leaves its neighbour alone.
  auto* other = skinControlAs<QVNodeSliderKnob>(GetActionIndex("deck_volume"), 0);
  int const otherBefore = other->GetPos();
  call("setDeckVolume", {1, 127});
  EXPECT_EQ(volume->GetPos(), volume->max);
  EXPECT_EQ(other->GetPos(), otherBefore);
}

TEST_F(QVScriptCallTableTest, PressButtonDeliversNotesOrSetsTheSwitch) {
  int const play = GetActionIndex("deck_play_pause");
  // Counts the play handler's entries for this one call: the list is emptied first, and the deck
  // must match as well. With -1 the note off adds no second press, so the count stays 1.
  auto pressesOf = [&](int deck, int value) {
    calls().clear();
    utilFunc_PressButton(play, deck, value, false);
    int n = 0;
    for (HandlerCall const& h : calls()) n += h.handler == "FDeck_PlayPause" && h.deck == deck ? 1 : 0;
    return n;
  };
  // -1 is a note on at 127 and a note off; any other value one note on, where velocity 0 only
  // releases.
  EXPECT_EQ(pressesOf(0, -1), 1);
  EXPECT_EQ(pressesOf(1, 127), 1);
  EXPECT_EQ(pressesOf(1, 0), 0);
  // Decks and actions outside the table reach nothing.
  EXPECT_EQ(pressesOf(2, -1), 0);
  EXPECT_EQ(pressesOf(-7, -1), 0);
  // There is no result to compare here; an action index outside the table simply has to return.
  utilFunc_PressButton(100000, 0, -1, false);
  utilFunc_PressButton(-5, -1, -1, false);

  // -2 sets the switch itself.
  int const monitor = GetActionIndex("deck_monitor");
  auto* button = skinControlAs<QVNodeButton>(monitor, 0);
  ASSERT_NE(button, nullptr);
  // With -2 the last argument carries the wanted state: true leaves the switch on, false leaves it
  // off.
  utilFunc_PressButton(monitor, 0, -2, true);
  EXPECT_TRUE(button->switched);
  utilFunc_PressButton(monitor, 0, -2, false);
  EXPECT_FALSE(button->switched);
  // The same switch through the call table: deck 0, value 1. The direct call before left it off,
  // so the true read next comes from this call.
  call("setDeckMonitor", {0, 1});
  EXPECT_TRUE(button->switched);
}

TEST_F(QVScriptCallTableTest, NodeIdsAreCheckedBeforeAnyLookup) {
  struct Case {
    char const* name;
    int deck;
    int expected;
  };
  int const play = GetActionIndex("deck_play_pause");
  // A node id is the action index plus (deck + 1) strides: deck -1, for global controls, adds
  // nothing, deck 0 adds one stride and deck 1 two. Decks -2, 2 and 1000000, unknown names and an
  // empty name give -1.
  for (Case const& c : {
           Case{"deck_play_pause", 1, play + 2 * kNodeSlotStride},
           Case{"deck_play_pause", 0, play + kNodeSlotStride},
           Case{"crossfader", -1, GetActionIndex("crossfader")},
           Case{"deck_play_pause", 2, -1},
           Case{"deck_play_pause", 1000000, -1},
           Case{"no_such_action", 0, -1},
           Case{"_custom", 0, -1},
           Case{"deck_play_pause", -2, -1},
           Case{"", 0, -1},
       }) {
    EXPECT_EQ(GetEngineNodeId(c.name, c.deck), c.expected) << c.name << ' ' << c.deck;
  }
  // The id as a plain number pins the action order and the stride, which the cases above would
  // follow if they changed.
  EXPECT_EQ(GetEngineNodeId("deck_play_pause", 1), 1364);
  EXPECT_EQ(GetEngineNodeId(nullptr, 0), -1);
}

TEST_F(QVScriptCallTableTest, HideAndShowReachOnlyNodesInsideTheTable) {
  int const id = GetActionIndex("deck_play_pause");
  // Deck A's slot, one stride above the action index; the hide and show calls with selector 0 have
  // to find this same node.
  QVDrawNode* const node = scriptNodeAt(id + kNodeSlotStride);
  ASSERT_NE(node, nullptr);
  node->show(1, false);
  callDj_Hide(0, id, -1);
  EXPECT_EQ(node->shown, 0);
  callDj_Show(0, id, -1);
  EXPECT_EQ(node->shown, 1);
  // Selectors and ids a script makes up: nothing is read or written.
  for (auto [selector, value] : {std::pair{5, id}, std::pair{1, kNodeSlotCount}, std::pair{0, -1},
                                 std::pair{1000000, 1000000}, std::pair{-3, 12345}, std::pair{0, 2000000000}}) {
    callDj_Hide(selector, value, -1);
    callDj_Show(selector, value, -1);
  }
  EXPECT_EQ(node->shown, 1);
}

TEST_F(QVScriptCallTableTest, CallNodeOperatesButtonsAndLeavesUnknownOperationsAlone) {
  auto* button = skinControlAs<QVNodeButton>(GetActionIndex("deck_monitor"), 1);
  button->setSwitched(false, false);
  // The result is -1 for a switch that worked as well as for an unknown operation, deck 9 or a
  // null name, so the button's state is what tells them apart.
  EXPECT_EQ(callNode_impl("deck_monitor", 1, "buttonSetSwitch", 1, -1, -1, ""), -1);
  EXPECT_TRUE(button->switched);
  EXPECT_EQ(callNode_impl("deck_monitor", 1, "noSuchOperation", 0, -1, -1, ""), -1);
  EXPECT_TRUE(button->switched);
  EXPECT_EQ(callNode_impl("deck_monitor", 9, "buttonSetSwitch", 0, -1, -1, ""), -1);
  EXPECT_TRUE(button->switched);
  EXPECT_EQ(callNode_impl(nullptr, 0, "buttonSetSwitch", 0, -1, -1, ""), -1);
}

// The waits a script's sleep asked of its thread.
std::vector<int>& sleptMs() {
  // A static behind a function lets the lambda given to setScriptSleepForTests reach the list
  // without capturing anything.
  static std::vector<int> slept;
  return slept;
}

TEST_F(QVScriptCallTableTest, SleepIsCappedAndLogged) {
  LogCapture log;
  sleptMs().clear();
  setScriptSleepForTests([](int ms) { sleptMs().push_back(ms); });
  // 10000 is cut to the cap and 300 passes as it is; 0 and -5 ask for no wait at all. A sleep of
  // exactly the cap is passed on uncut, so it adds an entry but no log line.
  for (int ms : {10000, 300, 0, -5, kScriptSleepCapMs}) call("sleep", {ms});
  setScriptSleepForTests(nullptr);
  EXPECT_EQ(sleptMs(), (std::vector<int>{kScriptSleepCapMs, 300, kScriptSleepCapMs})) << "capped; nothing for none";
  EXPECT_EQ(log.lines("js sleep of 10000 ms shortened to 1000 ms"), 1);
  EXPECT_EQ(log.lines("shortened"), 1) << "only a cut sleep is logged";
}

TEST_F(QVScriptCallTableTest, SamplerNumbersOutsideOneToEightDoNothing) {
  for (int number : {0, 9, -1, 1000}) call("samplerPlay", {number});
  for (int number : {0, 9}) call("samplerVolume", {number, 64});
}
