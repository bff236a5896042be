/*
 * Feeds synthetic mouse and keyboard events into the node manager's routing calls and checks which
 * nodes were told what, and in which order. InputNode is both probe and actor: it records an
 * event, then runs a hook, so a test can start a drag, delete a sibling or reload the skin from
 * inside a handler. The fixture joins a manager, a recording toolkit and a root with two children.
 * The sequence of calls in a test matters, because the hover, capture, focus and drag state left
 * by one event decides what the next one does.
 */
#include <gtest/gtest.h>

#include <functional>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "gui_nodes/QVDragDropData.h"
#include "gui_nodes/QVNodeHint.h"
#include "gui_nodes/QVNodeManager.h"
#include "tests/gui_nodes/RecordingNode.h"
#include "tests/gui_nodes/RecordingToolkit.h"
#include "tests/support/LogCapture.h"

namespace {

constexpr int kInputDown = kNodeButtonDown;
constexpr int kInputUp = kNodeButtonUp;
constexpr int kMove = kNodeCursorMoves;
constexpr int kEnter = kNodeCursorEnters;
constexpr int kLeave = kNodeCursorLeaves;
constexpr int kLeft = 0;
constexpr int kRight = 1;

// A node with the input traits a control class would give it, and a hook run after each
// event so a test can act from inside a handler.
class InputNode : public RecordingNode {
 public:
  InputNode(QVNodeManager* manager, QVDrawNode* parent, float x, float y, float w, float h)
      : RecordingNode(manager, parent) {
    placeAt(x, y, w, h);
  }
  // The base class records the event first, so the hook already finds it in events. usesKeys is
  // read after the hook has returned, so a hook may delete other nodes but not the one it runs on.
  // The return value tells keyboard routing whether the key was taken.
  bool executeAction(int code, int value, float x, float y, int button, int key, int modifiers, int i1, int i2,
                     int i3, wchar_t character, int last) override {
    RecordingNode::executeAction(code, value, x, y, button, key, modifiers, i1, i2, i3, character, last);
    values.push_back(value);
    modifierMasks.push_back(modifiers);
    if (onEvent) onEvent(code);
    return usesKeys;
  }
  bool canHaveKBFocus() override { return focusable; }
  bool dropCallback(TQVDragDropData* data, float, float, bool queryOnly) override {
    dropQueries.push_back(queryOnly);
    return acceptsDrop && data->isKind("trackid");
  }

  std::vector<int> values;
  std::vector<int> modifierMasks;
  bool focusable = false;
  bool usesKeys = true;
  bool acceptsDrop = false;
  std::vector<bool> dropQueries;
  std::function<void(int code)> onEvent;
};

// A 400 x 300 skin: the root, and two side-by-side nodes A (10..110) and B (200..300) at
// y 10..60.
class QVNodeManagerInputTest : public testing::Test {
 protected:
  QVNodeManagerInputTest() {
    manager.setToolkitServices(&toolkit);
    manager.setInputRoot(root);
    manager.setSkinSize(400, 300);
  }

  // Mouse event with the capture flag the main window would report (set while left is held).
  void mouse(int code, float x, float y, int button = -1, int captureFlag = 0) {
    manager.actionRouteMouse(code, x, y, button, captureFlag, 0, 0);
  }

  // Members are built in declaration order: manager has to precede the nodes that take its
  // address, and root has to precede a and b, which name it as their parent.
  QVNodeManager manager;
  RecordingToolkit toolkit;
  InputNode* root = new InputNode(&manager, nullptr, 0, 0, 400, 300);
  InputNode* a = new InputNode(&manager, root, 10, 10, 100, 50);
  InputNode* b = new InputNode(&manager, root, 200, 10, 100, 50);
};

std::vector<int> buttonsOf(RecordingNode const& node) {
  std::vector<int> out;
  for (RecordedEvent const& event : node.events) out.push_back(event.button);
  return out;
}

}  // namespace

// A mask pixel hits from 128 upwards. With partial alpha the alpha itself is the value; with alpha
// 255, or no alpha, it is the truncated mean of the colours: 128, 128, 129 sum to 385 and give
// 128, while 127, 127, 129 sum to 383 and give 127. On a miss the search goes on to the sibling
// below, then to the parent.
TEST_F(QVNodeManagerInputTest, HitMaskDarkPixelFallsThroughToTheNodeBelow) {
  struct Case {
    char const* what;
    bool hasAlpha;
    unsigned char pixel[4];
    bool topHit;
  };
  Case const cases[] = {
      {"alpha 128 is the value", true, {0, 0, 0, 128}, true},
      {"alpha 127 is the value", true, {255, 255, 255, 127}, false},
      {"alpha 255: mean of 128, 128, 129", true, {128, 128, 129, 255}, true},
      {"alpha 255: mean of 127, 127, 129 rounds down", true, {127, 127, 129, 255}, false},
      {"no alpha: mean of 0, 255, 255", false, {0, 255, 255, 0}, true},
      {"no alpha: mean of 0, 0, 255", false, {0, 0, 255, 0}, false},
  };
  for (Case const& c : cases) {
    QVNodeManager local;
    InputNode* parent = new InputNode(&local, nullptr, 0, 0, 100, 100);
    InputNode* below = new InputNode(&local, parent, 0, 0, 25, 25);
    // This node covers 20..30, so both test points fall inside its rectangle, while the sibling
    // ends at 25 and holds just the first. At (29, 29) the mask position is 9 + 5 = 14 and 9 + 7 =
    // 16, beyond the 9 x 12 image.
    InputNode* top = new InputNode(&local, parent, 20, 20, 10, 10);
    // The mask sprite sits at (5, 7) of a 10 x 10 image; the cursor at (23, 24) reads (8, 11)
    // for the top node: take a 9 x 12 image with only that pixel set.
    top->maskX = 5;
    top->maskY = 7;
    int const bytes = c.hasAlpha ? 4 : 3;
    std::vector<unsigned char> image(9 * 12 * 4, 255);
    // Pixel (8, 11) is index 11 * 9 + 8 = 107, the last of 108, so reading one row or column too
    // early would land on a white pixel.
    std::copy(c.pixel, c.pixel + bytes, image.begin() + (11 * 9 + 8) * bytes);
    local.setSkinMask(image.data(), 9, 12, c.hasAlpha);
    EXPECT_EQ(local.traverseClick(parent, 23, 24), c.topHit ? static_cast<QVDrawNode*>(top) : below) << c.what;
    // Outside the image the mask reads 0; the sibling is not under (29, 29), so the parent.
    EXPECT_EQ(local.traverseClick(parent, 29, 29), parent) << c.what;
  }
}

// Node positions are skin coordinates, not offsets from the parent: inner at (20, 20) is hit at
// (25, 25) although a starts at (10, 10). Hiding or disabling a takes inner out of the hit test
// with it, so the click goes to root.
TEST_F(QVNodeManagerInputTest, HitTestSkipsHiddenAndDisabledSubtrees) {
  InputNode* inner = new InputNode(&manager, a, 20, 20, 10, 10);
  EXPECT_EQ(manager.traverseClick(root, 25, 25), inner);
  a->show(0, false);
  EXPECT_EQ(manager.traverseClick(root, 25, 25), root);
  a->show(1, false);
  a->enable(0, false);
  EXPECT_EQ(manager.traverseClick(root, 25, 25), root);
  EXPECT_EQ(manager.traverseClick(root, 400, 100), nullptr) << "the right edge is outside";
}

TEST_F(QVNodeManagerInputTest, HoverSendsEnterBeforeTheEventAndLeaveWhenTheCursorMovesOn) {
  mouse(kMove, 20, 20);
  EXPECT_EQ(a->codes(), (std::vector<int>{kEnter, kMove}));
  EXPECT_EQ(a->events[1], (RecordedEvent{kMove, 10, 10, -1, -1})) << "coordinates relative to the node";
  mouse(kMove, 30, 20);
  EXPECT_EQ(a->codes(), (std::vector<int>{kEnter, kMove, kMove})) << "no second enter";
  mouse(kMove, 210, 20);
  EXPECT_EQ(a->codes(), (std::vector<int>{kEnter, kMove, kMove, kLeave}));
  EXPECT_EQ(b->codes(), (std::vector<int>{kEnter, kMove}));
  // The list holds the node that was hit, not its ancestors: root contains the cursor as well but
  // is absent.
  EXPECT_EQ(manager.getOverNodes(), (std::vector<QVDrawNode*>{b}));
  EXPECT_EQ(a->hovered, 0);
  mouse(kMove, 500, 20);
  EXPECT_EQ(b->codes().back(), kLeave);
  EXPECT_TRUE(manager.getOverNodes().empty());
}

TEST_F(QVNodeManagerInputTest, WheelReachesTheNodeInTenthsWithTheModifiers) {
  struct Case {
    float wheel;
    int value;
  };
  // The amount is multiplied by ten and rounded to the nearest whole number: 0.26 gives 2.6 and so
  // 3. For 0.04 the result is 0 and the event is still delivered, since values.back() would
  // otherwise keep the 3 of the case before.
  Case const cases[] = {{1.0f, 10}, {-1.5f, -15}, {0.26f, 3}, {0.04f, 0}};
  for (Case const& c : cases) {
    manager.actionRouteMouse(kNodeWheelVertical, 20, 20, -1, 0, c.wheel, 4);
    EXPECT_EQ(a->codes().back(), kNodeWheelVertical);
    EXPECT_EQ(a->values.back(), c.value) << c.wheel;
    EXPECT_EQ(a->modifierMasks.back(), 4);
  }
}

TEST_F(QVNodeManagerInputTest, CapturedNodeTakesMovesAndTheReleaseOnly) {
  mouse(kInputDown, 20, 20, kLeft, 1);
  ASSERT_EQ(manager.getCapturedNode(), a);
  EXPECT_EQ(a->pressed[0], 1);
  mouse(kMove, 210, 30, -1, 1);
  EXPECT_EQ(a->events.back(), (RecordedEvent{kMove, 200, 20, -1, -1}));
  EXPECT_TRUE(b->events.empty()) << "nothing reaches the node under the cursor while captured";
  mouse(kInputUp, 220, 30, kLeft, 0);
  // size() is unsigned, so size() - 2 would wrap round to a huge index if the list were shorter;
  // the fatal check ends the test first.
  ASSERT_GE(a->events.size(), 2u);
  // The release is second to last because hover work resumes within the same call once the capture
  // has ended: B is entered, and A gets its leave after the release.
  EXPECT_EQ(a->events[a->events.size() - 2], (RecordedEvent{kInputUp, 210, 20, kLeft, -1}));
  EXPECT_EQ(a->pressed[0], 0);
  EXPECT_EQ(manager.getCapturedNode(), nullptr);
  EXPECT_EQ(b->codes(), (std::vector<int>{kEnter})) << "the release is not delivered again";
  EXPECT_EQ(a->codes().back(), kLeave) << "A is left behind once the capture ends";
}

TEST_F(QVNodeManagerInputTest, LeavingTheWindowReleasesRightAndCaptureLossReleasesLeftToo) {
  struct Case {
    int windowCode;
    std::vector<int> codes;
    std::vector<int> buttons;
    int leftStillPressed;
    float leaveX;
  };
  // The right button is released before the left, and the leave event comes last, carrying the
  // button passed to actionRouteMouse; that is why buttons has a final kLeft in both cases.
  // Leaving the window keeps the left button pressed, losing the capture does not.
  Case const cases[] = {
      // Left the window at (500, 20): the position as given, relative to A.
      {QVNodeManager::kWindowLeft, {kInputUp, kLeave}, {kRight, kLeft}, 1, 490},
      // Capture lost: no position, so the node's own.
      {QVNodeManager::kCaptureLost, {kInputUp, kInputUp, kLeave}, {kRight, kLeft, kLeft}, 0, 0},
  };
  for (Case const& c : cases) {
    QVNodeManager local;
    InputNode* node = new InputNode(&local, nullptr, 10, 10, 100, 50);
    local.setInputRoot(node);
    local.actionRouteMouse(kInputDown, 20, 20, kLeft, 0, 0, 0);
    local.actionRouteMouse(kInputDown, 20, 20, kRight, 0, 0, 0);
    node->pressed[2] = 1;
    node->events.clear();
    local.actionRouteMouse(c.windowCode, 500, 20, kLeft, 0, 0, 0);
    EXPECT_EQ(node->codes(), c.codes) << c.windowCode;
    EXPECT_EQ(buttonsOf(*node), c.buttons) << c.windowCode;
    EXPECT_EQ(node->events.back().x, c.leaveX) << c.windowCode;
    EXPECT_EQ(node->pressed[0], c.leftStillPressed) << c.windowCode;
    EXPECT_EQ(node->pressed[1], 0) << c.windowCode;
    EXPECT_EQ(node->pressed[2], 1) << "the middle button is never released by leaving";
    EXPECT_TRUE(local.getOverNodes().empty());
  }
}

TEST_F(QVNodeManagerInputTest, EitherButtonPressFocusesATextEntry) {
  a->focusable = true;
  b->focusable = true;
  mouse(kInputDown, 20, 20, kRight);
  EXPECT_EQ(manager.getKBFocusNode(), a);
  EXPECT_EQ(a->codes(), (std::vector<int>{kEnter, kInputDown, kNodeFocusGained}));
  // Focus moves before the leave pass: A hears of the lost focus first, then of the release of its
  // right button, then of the leave.
  mouse(kInputDown, 210, 20, kLeft);
  EXPECT_EQ(manager.getKBFocusNode(), b);
  // The right button still held on A is released as the cursor leaves it.
  EXPECT_EQ(a->codes(), (std::vector<int>{kEnter, kInputDown, kNodeFocusGained, kNodeFocusLost, kInputUp, kLeave}));
  EXPECT_EQ(b->codes().back(), kNodeFocusGained);
  mouse(kInputDown, 350, 200, kLeft);
  EXPECT_EQ(manager.getKBFocusNode(), b) << "a press on a node that takes no focus keeps it";
}

namespace {
// The manager is given a plain function pointer, which has no object to record into, so the record
// is static. It outlives a test, which therefore has to clear it before use.
struct DefaultKeys {
  static inline std::vector<int> keys;
  static inline std::vector<QVDrawNode*> nodes;
  static bool handle(int key, int, QVDrawNode* node) {
    keys.push_back(key);
    nodes.push_back(node);
    return key == 'x';
  }
};
}  // namespace

// With no focus node the key goes straight to the default handler, whose result becomes the result
// of the routing call. Once a has the focus, q stops there, which is why the final list of default
// keys is x, y, x with no q.
TEST_F(QVNodeManagerInputTest, KeysGoToTheFocusNodeFirstThenTheDefaultHandlerWithNoNode) {
  DefaultKeys::keys.clear();
  DefaultKeys::nodes.clear();
  manager.setDefaultKeyHandler(&DefaultKeys::handle);
  EXPECT_TRUE(manager.actionRouteKeyboard('x', 0));
  EXPECT_FALSE(manager.actionRouteKeyboard('y', 0));
  EXPECT_EQ(DefaultKeys::nodes, (std::vector<QVDrawNode*>{nullptr, nullptr}));

  a->focusable = true;
  manager.changeKBFocusToNode(a);
  EXPECT_TRUE(manager.actionRouteKeyboard('q', 1));
  EXPECT_EQ(a->events.back(), (RecordedEvent{kNodeKey, -1, -1, -1, 'q'}));
  a->usesKeys = false;
  EXPECT_TRUE(manager.actionRouteKeyboard('x', 0)) << "a key the focus node leaves goes on";
  EXPECT_EQ(DefaultKeys::keys, (std::vector<int>{'x', 'y', 'x'}));
}

TEST_F(QVNodeManagerInputTest, DragShowsTheCursorsAsksEachNodeAndDropsOnce) {
  InputNode* source = new InputNode(&manager, root, 10, 200, 50, 50);
  b->acceptsDrop = true;
  TQVDragDropData data;
  std::memcpy(data.kind, "trackid", 7);
  data.trackId = 42;
  source->onEvent = [&](int code) {
    if (code == kInputDown) { EXPECT_TRUE(source->startDrag(data)); }
  };
  mouse(kInputDown, 20, 210, kLeft, 1);
  EXPECT_TRUE(manager.isDragging());
  EXPECT_FALSE(manager.startDrag(data)) << "refused while dragging";
  mouse(kMove, 20, 20, -1, 1);   // over A, which refuses
  mouse(kMove, 210, 20, -1, 1);  // over B, which accepts
  mouse(kMove, 220, 20, -1, 1);
  // Three moves set two cursors, because the second move over B changes nothing. A refuses the
  // data but is still told that the drag entered and left, while the source keeps receiving its
  // moves through the capture.
  EXPECT_EQ(toolkit.cursors, (std::vector<int>{kCursorDragRefused, kCursorDragAccepted}));
  EXPECT_EQ(a->codes(), (std::vector<int>{kNodeDragEnters, kNodeDragLeaves}));
  EXPECT_EQ(b->codes(), (std::vector<int>{kNodeDragEnters}));
  EXPECT_EQ(source->codes(), (std::vector<int>{kEnter, kInputDown, kMove, kMove, kMove}));
  b->dropQueries.clear();
  mouse(kInputUp, 230, 20, kLeft, 0);
  EXPECT_EQ(b->dropQueries, (std::vector<bool>{false})) << "dropped once, not a query";
  EXPECT_EQ(b->codes(), (std::vector<int>{kNodeDragEnters, kNodeDragLeaves, kEnter}));
  EXPECT_EQ(source->codes().back(), kLeave);
  EXPECT_FALSE(manager.isDragging());
  EXPECT_EQ(toolkit.cursors.back(), kCursorDefault);
}

TEST_F(QVNodeManagerInputTest, ReentrantLeavePassIsRefusedWithItsLogLine) {
  LogCapture log;
  a->onEvent = [&](int code) {
    // Window left would start a second leave pass over the list the outer pass is still walking.
    // The guard turns it away with one log line, and the outer pass goes on.
    if (code == kLeave) mouse(QVNodeManager::kWindowLeft, 0, 0);
  };
  mouse(kMove, 20, 20);
  mouse(kMove, 210, 20);
  EXPECT_EQ(a->codes().back(), kLeave);
  EXPECT_EQ(log.lines("error: sendMouseLeaveEventsToAllOverControls > protectReentrant is already TRUE, exiting!"), 1);
  EXPECT_EQ(manager.getOverNodes(), (std::vector<QVDrawNode*>{b})) << "the outer pass still finished";
}

TEST(QVNodeManagerInputWalkTest, LeaveHandlerThatDeletesOrReloadsCannotBreakTheWalk) {
  // Moving from A to B: the leave pass walks A, then B. A's leave handler deletes B (a custom
  // node going away) and, in the second case, reloads the skin, which forgets every hovered
  // node. The walk must neither touch B nor trip over the changed list.
  for (bool reload : {false, true}) {
    QVNodeManager manager;
    auto* root = new InputNode(&manager, nullptr, 0, 0, 400, 300);
    auto* a = new InputNode(&manager, root, 10, 10, 100, 50);
    InputNode* b = new InputNode(&manager, root, 200, 10, 100, 50);
    manager.setInputRoot(root);
    a->onEvent = [&](int code) {
      if (code != kLeave) return;
      if (reload) manager.skinReloaded();
      delete std::exchange(b, nullptr);
    };
    manager.actionRouteMouse(kMove, 20, 20, -1, 0, 0, 0);
    manager.actionRouteMouse(kMove, 210, 20, -1, 0, 0, 0);
    EXPECT_EQ(a->codes().back(), kLeave) << reload;
    EXPECT_EQ(b, nullptr);
    // Empty in both cases, for different reasons: without a reload the deleted node has dropped
    // out of the list, with one the whole list was forgotten.
    EXPECT_TRUE(manager.getOverNodes().empty()) << reload;
    a->onEvent = nullptr;
    manager.actionRouteMouse(kMove, 20, 20, -1, 0, 0, 0);
    EXPECT_EQ(manager.getOverNodes(), (std::vector<QVDrawNode*>{a})) << "routing goes on after " << reload;
  }
}

TEST(QVNodeManagerInputWalkTest, LeaveHandlerThatRoutesMoreMovesCannotBreakTheWalk) {
  // A's leave handler moves the cursor over three more nodes: each is entered and added to
  // the hovered list while the outer pass walks it (their own leave passes are refused), so
  // the list grows under the walk.
  QVNodeManager manager;
  auto* root = new InputNode(&manager, nullptr, 0, 0, 400, 300);
  auto* a = new InputNode(&manager, root, 10, 10, 100, 50);
  auto* b = new InputNode(&manager, root, 200, 10, 100, 50);
  std::vector<QVDrawNode*> more;
  // A height of 40 at y 100, 150 and 200 leaves gaps of 10, so posY + 5 hits exactly one of these
  // nodes on each nested move.
  for (float y : {100.0f, 150.0f, 200.0f}) more.push_back(new InputNode(&manager, root, 10, y, 50, 40));
  manager.setInputRoot(root);
  manager.actionRouteMouse(kMove, 20, 20, -1, 0, 0, 0);
  a->onEvent = [&](int code) {
    if (code != kLeave) return;
    for (QVDrawNode* node : more) manager.actionRouteMouse(kMove, 20, node->posY + 5, -1, 0, 0, 0);
  };
  LogCapture log;
  manager.actionRouteMouse(kMove, 210, 20, -1, 0, 0, 0);
  EXPECT_EQ(log.lines("protectReentrant is already TRUE"), 3);
  EXPECT_EQ(manager.getOverNodes(), (std::vector<QVDrawNode*>{b, more[0], more[1], more[2]}));
  EXPECT_EQ(b->stillOver, 0) << "B was walked after the list grew";
}

TEST_F(QVNodeManagerInputTest, SkinReloadedInAHandlerStopsFocusAndHintWork) {
  auto* hint = new QVNodeHint(&manager, 1.0f);
  manager.setHintNode(hint);
  a->focusable = true;
  a->hint = "Play";
  // The reload happens on the enter event, which comes before focus and hint are handled in the
  // same routing call. The manager has to notice it when the handler returns and drop both.
  a->onEvent = [&](int code) {
    if (code == kEnter) manager.skinReloaded();
  };
  mouse(kInputDown, 20, 20, kLeft);
  EXPECT_EQ(manager.getKBFocusNode(), nullptr);
  EXPECT_EQ(hint->shown, 0);
  a->onEvent = nullptr;
  // The hovered flag is reset by hand so that the next press counts as entering A again, which
  // brings up the hint. The hook is gone by then, so this enter does not reload the skin.
  a->hovered = 0;
  mouse(kInputDown, 30, 20, kLeft);
  EXPECT_EQ(manager.getKBFocusNode(), a) << "the next event works normally";
  EXPECT_EQ(hint->shown, 1);
}

TEST_F(QVNodeManagerInputTest, LearnModePressMakesTheNodeTheTargetAndShowsHintsEvenWhenOff) {
  auto* hint = new QVNodeHint(&manager, 1.0f);
  manager.setHintNode(hint);
  manager.setShowHints(false);
  a->hint = "Cue";
  a->setCanUseLearn(true);
  mouse(kMove, 20, 20);
  EXPECT_EQ(hint->shown, 0) << "hints off";
  // The cursor goes to B first, so A's last event is a leave; a press passed on to A in learn mode
  // would appear after it.
  mouse(kMove, 210, 20);
  manager.setLearnMode(true);
  mouse(kInputDown, 20, 20, kLeft);
  EXPECT_EQ(manager.learnTarget(), a);
  EXPECT_EQ(a->codes().back(), kLeave) << "the press itself is taken by learn mode";
  EXPECT_EQ(hint->shown, 1);
  mouse(kInputDown, 210, 20, kLeft);
  EXPECT_EQ(manager.learnTarget(), a) << "B does not learn";
}
