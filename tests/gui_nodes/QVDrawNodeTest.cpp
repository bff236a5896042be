/*
 * Drives one node at a time through its public calls and checks the fields, calls and events that
 * result. Nearly each test puts a manager on the stack and then a RecordingNode on that manager,
 * so a stack node is destroyed before the manager it belongs to. Placement is tested by passing
 * attribute lists to refreshCoordinates(), input by press() and send(), whose outcome is read back
 * from the recorded event codes. The double-click tests also need a FakeClock, because the node's
 * answer depends on the time between presses. The last tests cover shortcuts, visibility, sorting
 * and handler slots.
 */
#include "gui_nodes/QVDrawNode.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

#include "common/QVParameterList.h"
#include "gui_nodes/QVKeyCodes.h"
#include "tests/gui_nodes/RecordingNode.h"

namespace {

using Attributes = std::initializer_list<std::pair<char const*, char const*>>;

// A pair with an empty value is still added, so a test can tell an empty attribute from an absent
// one.
CQVParameterList attributesOf(Attributes attributes) {
  CQVParameterList list;
  for (auto const& [name, value] : attributes) list.Add(name, value);
  return list;
}

// The six sprite origins, unselected then selected, x and y.
std::array<float, 12> spritesOf(QVDrawNode const& node) {
  // Reading left to right follows the fallback order within each half, so a gap in an expected row
  // shows the value just before it, two places back for the same axis.
  return {node.upX,  node.upY,  node.overX,    node.overY,    node.downX,    node.downY,
          node.selX, node.selY, node.overSelX, node.overSelY, node.downSelX, node.downSelY};
}

}  // namespace

// Over falls back to up and down falls back to over, but the selected half starts again from posx
// and posy, not from up. With pos 10,20 and up 50,60 the unselected origins are all 50,60 and the
// selected ones all 10,20.
TEST(QVDrawNodeTest, SpriteOriginsFallBackInOrder) {
  struct Case {
    char const* what;
    Attributes attributes;
    std::array<float, 12> sprites;
  };
  // The two axes fall back separately: overx 9 carries on into downx, while overy and downy still
  // take 4 from posy. Without a position the selected origins stay at -1, which is why 0 has to
  // count as a real coordinate.
  Case const cases[] = {
      {"position only", {{"posx", "10"}, {"posy", "20"}}, {10, 20, 10, 20, 10, 20, 10, 20, 10, 20, 10, 20}},
      {"up only", {{"posx", "10"}, {"posy", "20"}, {"upx", "50"}, {"upy", "60"}},
       {50, 60, 50, 60, 50, 60, 10, 20, 10, 20, 10, 20}},
      {"up and down", {{"upx", "1"}, {"upy", "2"}, {"downx", "5"}, {"downy", "6"}},
       {1, 2, 1, 2, 5, 6, -1, -1, -1, -1, -1, -1}},
      {"selected chain", {{"posx", "3"}, {"posy", "4"}, {"overselx", "7"}, {"oversely", "8"}},
       {3, 4, 3, 4, 3, 4, 3, 4, 7, 8, 7, 8}},
      {"x and y apart", {{"posx", "3"}, {"posy", "4"}, {"overx", "9"}}, {3, 4, 9, 4, 9, 4, 3, 4, 3, 4, 3, 4}},
      {"zero is a place, not unset", {{"posx", "3"}, {"posy", "4"}, {"upx", "0"}, {"upy", "0"}},
       {0, 0, 0, 0, 0, 0, 3, 4, 3, 4, 3, 4}},
  };
  QVNodeManager manager;
  for (Case const& c : cases) {
    // A new node for each row keeps origins set by the row before from passing for fallback
    // results.
    RecordingNode node(&manager, nullptr);
    CQVParameterList attributes = attributesOf(c.attributes);
    node.refreshCoordinates(&attributes);
    EXPECT_EQ(spritesOf(node), c.sprites) << c.what;
  }
}

// A size above zero sets both dimensions; "0", "-3" and a missing size leave the 30 by 40 from
// width and height.
TEST(QVDrawNodeTest, SizeOverridesWidthAndHeightOnlyWhenPositive) {
  struct Case {
    char const* size;
    float width, height;
  };
  Case const cases[] = {{"20", 20, 20}, {"0", 30, 40}, {"-3", 30, 40}, {nullptr, 30, 40}};
  QVNodeManager manager;
  for (Case const& c : cases) {
    RecordingNode node(&manager, nullptr);
    CQVParameterList attributes = attributesOf({{"width", "30"}, {"height", "40"}});
    // A null size leaves the attribute out altogether, so that row tests absence rather than an
    // empty value.
    if (c.size != nullptr) attributes.Add("size", c.size);
    node.refreshCoordinates(&attributes);
    EXPECT_EQ(node.width, c.width) << (c.size ? c.size : "no size");
    EXPECT_EQ(node.height, c.height) << (c.size ? c.size : "no size");
  }
}

// An empty hint attribute leaves the hint that the application set, and a filled one replaces it.
// Placing also clears the pressed and hovered state and calls enable before show, an order the
// recorded calls pin down.
TEST(QVDrawNodeTest, PlacingKeepsTheAppHintAndShowsThroughTheVirtuals) {
  QVNodeManager manager;
  RecordingNode node(&manager, nullptr);
  node.hint = "set by the application";
  node.pressed[0] = 1;
  node.hovered = 1;

  CQVParameterList empty = attributesOf({{"hint", ""}, {"zorder", "3"}});
  node.refreshCoordinates(&empty);
  EXPECT_EQ(node.hint.toStdString(), "set by the application");
  EXPECT_EQ(node.zorder, 3);
  // Neither hidden nor disabled is in the list, so a node without them is enabled and shown by
  // default.
  EXPECT_EQ(node.calls, (std::vector<std::string>{"enable 1", "show 1"}));
  EXPECT_EQ(node.pressed[0] + node.hovered, 0);

  node.calls.clear();
  // "true" and "yes" are both accepted as a set flag.
  CQVParameterList skin = attributesOf({{"hint", "from the skin"}, {"hidden", "true"}, {"disabled", "yes"}});
  node.refreshCoordinates(&skin);
  EXPECT_EQ(node.hint.toStdString(), "from the skin");
  EXPECT_EQ(node.calls, (std::vector<std::string>{"enable 0", "show 0"}));
  EXPECT_EQ(node.hiddenAttribute, 1);
  EXPECT_EQ(node.disabledAttribute, 1);

  node.calls.clear();
  // A null list is a no-op: neither enable nor show is called.
  node.refreshCoordinates(nullptr);
  EXPECT_TRUE(node.calls.empty());
}

namespace {

// The current fake time in nanoseconds. It lives outside the class because the time source lambda
// captures nothing and so cannot reach a member.
int64_t fakeNowNs = 0;

// Replaces the time source for as long as the object lives. Time starts at one second and stands
// still until advanceMs() moves it, so gaps between presses are exact on a slow machine too.
class FakeClock {
 public:
  FakeClock() {
    fakeNowNs = 1'000'000'000;
    QVHighPrecisionTimeCounter::setTimeSource([] { return fakeNowNs; });
  }
  // Withdraws the fake source, so that later tests do not read a clock that no longer moves.
  ~FakeClock() { QVHighPrecisionTimeCounter::setTimeSource(nullptr); }
  void advanceMs(int64_t ms) { fakeNowNs += ms * 1'000'000; }
};

}  // namespace

// The second press counts as a double-click when it comes more than 100 ms and at most 500 ms
// after the first. The rows sit on both edges: 100 gives a plain down and 101 a double-click, 500
// still a double-click and 501 a down again.
TEST(QVDrawNodeTest, SecondLeftPressBecomesDoubleClickWithinItsWindow) {
  struct Case {
    int64_t gapMs;
    std::vector<int> codes;
  };
  // Down, up, then the second press: a double-click replaces only the second down.
  Case const cases[] = {
      {80, {0, 1, 0}}, {100, {0, 1, 0}}, {101, {0, 1, 2}}, {300, {0, 1, 2}},
      {500, {0, 1, 2}}, {501, {0, 1, 0}}, {600, {0, 1, 0}},
  };
  FakeClock clock;
  QVNodeManager manager;
  for (Case const& c : cases) {
    // The clock runs on from row to row, so a new node is needed to keep the last press of one row
    // from pairing with the first press of the next.
    RecordingNode node(&manager, nullptr);
    node.setDoubleClickAllowed(true);
    node.press();
    node.send(kNodeButtonUp);
    clock.advanceMs(c.gapMs);
    node.press();
    EXPECT_EQ(node.codes(), c.codes) << c.gapMs << " ms";
  }
}

// Repeats presses at a gap of 300 ms, which is inside the window, so that a plain down can be put
// down to the missing permission or to the button and not to the timing.
TEST(QVDrawNodeTest, DoubleClickNeedsTheLeftButtonAndPermission) {
  FakeClock clock;
  QVNodeManager manager;
  RecordingNode node(&manager, nullptr);
  node.press();
  clock.advanceMs(300);
  node.press();
  EXPECT_EQ(node.codes(), (std::vector<int>{0, 0})) << "not allowed";

  node.events.clear();
  node.setDoubleClickAllowed(true);
  node.press();
  EXPECT_EQ(node.codes(), (std::vector<int>{0})) << "the first press after allowing is a down";
  clock.advanceMs(300);
  // The argument picks the button, and without one press() uses the left. Both of these presses
  // give code 0 although the time would fit a double-click.
  node.press(1);
  clock.advanceMs(300);
  node.press(2);
  EXPECT_EQ(node.codes(), (std::vector<int>{0, 0, 0})) << "right and middle presses";

  node.events.clear();
  node.setDoubleClickAllowed(false);
  node.setDoubleClickAllowed(true);
  node.press();
  EXPECT_EQ(node.codes(), (std::vector<int>{0})) << "allowing again starts afresh";
}

// While learning, a learnable node answers true to codes 0 to 7 and passes none of them on. Code
// 0, the button down, also makes it the learn target.
TEST(QVDrawNodeTest, LearnModeSwallowsPointerEventsOfLearnableNodes) {
  QVNodeManager manager;
  RecordingNode learnable(&manager, nullptr);
  RecordingNode other(&manager, nullptr);
  learnable.setCanUseLearn(true);
  manager.setLearnMode(true);

  // The loop leaves out code 0 so that the null check after it proves that moves, releases and the
  // like choose no target.
  for (int code = 1; code <= 7; ++code) EXPECT_TRUE(learnable.send(code)) << code;
  EXPECT_EQ(manager.learnTarget(), nullptr) << "only a press picks the target";
  EXPECT_TRUE(learnable.send(kNodeButtonDown));
  EXPECT_EQ(manager.learnTarget(), &learnable);
  EXPECT_TRUE(learnable.events.empty());

  // Codes outside 0 to 7 still reach a learnable node during learning, in the order sent.
  for (int code : {-1, 10, 11, 12, 13, 14, 15, 16}) learnable.send(code);
  EXPECT_EQ(learnable.codes(), (std::vector<int>{-1, 10, 11, 12, 13, 14, 15, 16}));

  // A press on a node that cannot learn is delivered normally and does not take the target away
  // from the earlier node.
  other.send(kNodeButtonDown);
  EXPECT_EQ(other.codes(), (std::vector<int>{0})) << "a node that cannot learn takes its events";
  EXPECT_EQ(manager.learnTarget(), &learnable);

  manager.setLearnMode(false);
  // Once learn mode is off, the same press that was swallowed before is recorded again.
  learnable.send(kNodeButtonDown);
  EXPECT_EQ(learnable.codes().back(), 0);
}

// The manager hands out the target as a plain pointer, so deleting the node must clear it or
// learnTarget() would dangle. The node is on the heap so that it can go before the manager does.
TEST(QVDrawNodeTest, DeletedLearnTargetIsForgotten) {
  QVNodeManager manager;
  manager.setLearnMode(true);
  auto* node = new RecordingNode(&manager, nullptr);
  node->setCanUseLearn(true);
  node->press();
  ASSERT_EQ(manager.learnTarget(), node);
  delete node;
  EXPECT_EQ(manager.learnTarget(), nullptr);
}

namespace {

// A control with one keyboard slot and a MIDI shortcut, as a button has.
class OneKeyNode : public RecordingNode {
 public:
  // The counts are set in the constructor and bound the slot numbers: with one keyboard slot, 0 is
  // the sole valid index.
  explicit OneKeyNode(QVNodeManager* manager) : RecordingNode(manager, nullptr) {
    totalShortcutsKB = 1;
    totalShortcutsMIDI = 1;
  }
};

}  // namespace

// Setting a slot out of range is ignored, and reading one writes 0 to both outputs instead of
// leaving them as they were.
TEST(QVDrawNodeTest, KeyboardShortcutSlotsOutsideTheClassAreRefused) {
  QVNodeManager manager;
  OneKeyNode node(&manager);
  node.setKBShortcut(0, 'q', kModCtrl);
  for (int slot : {1, 3, 8, -1, -8, -100}) {
    node.setKBShortcut(slot, 'z', kModAlt);
    // Starting from 99 proves that the zeros were written by getKBShortcut().
    int key = 99, modifiers = 99;
    node.getKBShortcut(slot, key, modifiers);
    EXPECT_EQ(key, 0) << slot;
    EXPECT_EQ(modifiers, 0) << slot;
  }
  int key = 0, modifiers = 0;
  node.getKBShortcut(0, key, modifiers);
  EXPECT_EQ(key, 'q');
  EXPECT_EQ(modifiers, kModCtrl);
  // The refused Alt+z left no trace in the hint, which is rebuilt from the valid slot and keeps a
  // space after each key.
  EXPECT_EQ(node.shortcutsHint.toStdString(), "Shortcuts: Ctrl+q ");
}

// The hint follows each change of a shortcut at once: keys first, then MIDI, and an empty text
// when neither is set.
TEST(QVDrawNodeTest, ShortcutHintNamesKeysThenMidi) {
  QVNodeManager manager;
  OneKeyNode node(&manager);
  EXPECT_TRUE(node.shortcutsHint.isEmpty());

  node.setKBShortcut(0, 'k', kModCtrl | kModShift);
  // The second argument selects the letter, C for false and K for true, and the number follows it.
  // Channel and toggle do not show in the hint but are read back below.
  node.setMIDIShortcut(0, false, 7, false);
  EXPECT_EQ(node.shortcutsHint.toStdString(), "Shortcuts: Ctrl+Shift+k MIDI: C7");

  node.setMIDIShortcut(2, true, 60, true);
  EXPECT_EQ(node.shortcutsHint.toStdString(), "Shortcuts: Ctrl+Shift+k MIDI: K60");
  int channel = 0, number = 0;
  bool isKey = false, toggle = false;
  node.getMIDIShortcut(channel, isKey, number, toggle);
  EXPECT_EQ(std::make_tuple(channel, isKey, number, toggle), std::make_tuple(2, true, 60, true));

  // A key of -1 clears the keyboard slot, and a MIDI number of -1 clears the MIDI shortcut.
  node.setKBShortcut(0, -1, 0);
  EXPECT_EQ(node.shortcutsHint.toStdString(), "Shortcuts: MIDI: K60");
  node.setMIDIShortcut(0, true, -1, false);
  EXPECT_TRUE(node.shortcutsHint.isEmpty());
}

TEST(QVDrawNodeTest, RunningAShortcutSendsItsSlot) {
  QVNodeManager manager;
  RecordingNode node(&manager, nullptr);
  node.runKBShortcut(1);
  ASSERT_EQ(node.events.size(), 1u);
  // The slot travels in the last field of the event, and the three numbers before it are -1.
  EXPECT_EQ(node.events[0], (RecordedEvent{kNodeShortcut, -1, -1, -1, 1}));
}

// With true as second argument, show() and enable() also set the direct children, but no deeper.
// Whether a node can really be seen therefore has to be asked through its parents: a grandchild
// may hold shown 1 under a hidden child.
TEST(QVDrawNodeTest, ShowingRecursesOneLevelAndHidingCoversDescendants) {
  QVNodeManager manager;
  RecordingNode root(&manager, nullptr);
  RecordingNode child(&manager, &root);
  RecordingNode grandchild(&manager, &child);
  root.show(1, true);
  child.show(1, false);
  grandchild.show(1, false);
  EXPECT_TRUE(grandchild.getIsShownAndTestParentsToo());

  root.show(0, true);
  EXPECT_EQ(child.shown, 0);
  EXPECT_EQ(grandchild.shown, 1) << "only direct children follow";
  EXPECT_FALSE(grandchild.getIsShownAndTestParentsToo());
  EXPECT_TRUE(grandchild.getIsNodeOrAnyOfItsParentsHidden());

  // Without recursion the root's change does not reach the child, which keeps its 0 from before.
  root.show(1, false);
  EXPECT_FALSE(grandchild.getIsShownAndTestParentsToo()) << "its parent is still hidden";

  root.enable(0, true);
  EXPECT_EQ(child.enabled, 0);
  EXPECT_EQ(grandchild.enabled, 1);
}

// Nodes of equal zorder keep the order in which they were added. The values 2, 0, 1, 0, 2, -1, 1
// sort to positions 5, then 1 and 3, then 2 and 6, then 0 and 4.
TEST(QVDrawNodeTest, ZOrderSortIsStable) {
  QVNodeManager manager;
  RecordingNode group(&manager, nullptr);
  int const zorders[] = {2, 0, 1, 0, 2, -1, 1};
  std::vector<QVDrawNode*> made;
  for (int z : zorders) {
    // Not deleted here, since the manager deletes the nodes that are left when it goes.
    made.push_back(new RecordingNode(&manager, &group));
    made.back()->zorder = z;
  }
  group.sortByZOrder();
  std::vector<QVDrawNode*> const expected = {made[5], made[1], made[3], made[2], made[6], made[0], made[4]};
  EXPECT_EQ(group.getChildren(), expected);
}

namespace {

// An action adds 1 and a move adds 10, so one total tells which of the two ran and how often.
int actionCalls = 0;
QVDrawNode* lastNode = nullptr;
void countAction(int, int, int, QVDrawNode* node) {
  ++actionCalls;
  lastNode = node;
}
void countMove(int, int, int, int, int, int, QVDrawNode* node) {
  actionCalls += 10;
  lastNode = node;
}

}  // namespace

// A handler stored under a number is read back under its name and the other way round: slot 6 is
// kDoubleClick and slot 1 is kLeftDown.
TEST(QVDrawNodeTest, NamedAndNumberedHandlerSlotsAreOneStorage) {
  QVNodeManager manager;
  RecordingNode node(&manager, nullptr);
  actionCalls = 0;
  node.setHandler(6, countMove);
  node.setHandler(QVImageSlots::kLeftDown, countAction);
  EXPECT_EQ(node.handler(QVImageSlots::kDoubleClick).form(), QVNodeHandler::Form::Move);
  EXPECT_EQ(node.handler(1).form(), QVNodeHandler::Form::Action);

  EXPECT_TRUE(node.handler(QVImageSlots::kDoubleClick).callMove(-1, 3, 4, 0, -1, -1, &node));
  // Calling a handler in the wrong form returns false and runs nothing, so the total below is 11,
  // one move and one action.
  EXPECT_FALSE(node.handler(QVImageSlots::kDoubleClick).callAction(-1, -1, -1, &node)) << "wrong form";
  EXPECT_TRUE(node.handler(1).callAction(-1, -1, -1, &node));
  EXPECT_EQ(actionCalls, 11);
  EXPECT_EQ(lastNode, &node);

  // Slots start at 1. Setting a number out of range is ignored, and asking for it gives an empty
  // handler.
  for (int slot : {0, -1, 14}) {
    node.setHandler(slot, countAction);
    EXPECT_TRUE(node.handler(slot).isEmpty()) << slot;
  }
  for (int slot = 2; slot <= kNodeHandlerSlots; ++slot) {
    if (slot != 6) { EXPECT_TRUE(node.handler(slot).isEmpty()) << slot; }
  }
  // Storing an empty handler clears the slot, and calling it then returns false.
  node.setHandler(1, QVNodeHandler());
  EXPECT_FALSE(node.handler(1).callAction(-1, -1, -1, &node));
}
