/*
 * Sends events to buttons and checks which sprite is drawn, which slots are called and what switch
 * state is left. A test builds its button with make, drives it through send or by setting its
 * state directly, then compares calls() or the calls recorded by the skin texture with the
 * expected ones. The last test changes the state on one thread while another renders, and checks
 * the outcome after the renderer has ended.
 */
#include "gui_nodes/QVNodeButton.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "gui_nodes/QVNodeManager.h"
#include "tests/gui_nodes/ControlTestSupport.h"
#include "tests/gui_nodes/RecordingSlots.h"

namespace {

constexpr int kDown = QVButtonSlots::kLeftDown;
constexpr int kUp = QVButtonSlots::kLeftUp;

// A 40 x 20 button at (10, 10) whose sprites sit in a row of the skin image.
ControlAttributes const kSprites = {{"posx", "10"},     {"posy", "10"},     {"width", "40"},     {"height", "20"},
                                    {"upx", "0"},       {"upy", "100"},     {"overx", "50"},     {"overy", "100"},
                                    {"downx", "100"},   {"downy", "100"},   {"selx", "150"},     {"sely", "100"},
                                    {"overselx", "200"}, {"oversely", "100"}, {"downselx", "250"}, {"downsely", "100"}};

class QVNodeButtonTest : public ::testing::Test {
 protected:
  // Extra attributes are added after the common ones, so a test can vary one setting of kSprites.
  // The slots are bound last, and binding also starts a fresh record: the switch test expects six
  // calls after its second make, without the five of the plain button before it.
  QVNodeButton& make(ControlAttributes attributes, ControlAttributes extra = {}) {
    auto* node = new QVNodeButton(&manager, nullptr, 1.0f, 0, 2, 5);
    CQVParameterList list = controlAttributes(attributes);
    for (auto const& [name, value] : extra) list.Add(name, value);
    node->refreshCoordinates(&list);
    recordAllSlots(*node);
    return *node;
  }
  // The arguments are reordered for the tests: value comes second in executeAction and carries the
  // MIDI status, while data carries the velocity. The cursor position is the same for each event.
  static bool send(QVNodeButton& node, int code, int button = 0, int value = 0, int key = -1, int data = 0) {
    return node.executeAction(code, value, 3.7f, 4.2f, button, key, 0, 0, 0, data, L' ', -1);
  }
  // Reading leaves the record in place, so a test may compare the list first and then look at its
  // size or at one entry.
  static std::vector<RecordedSlotCall> calls() { return recordedSlotCalls(); }

  QVNodeManager manager;
};

// The x of the sprite drawn (-1 when none) for each state of the button.
TEST_F(QVNodeButtonTest, DrawsTheSpriteOfItsState) {
  struct Case {
    char const* what;
    bool isSwitch, switched, hovered, held, mouseOverDisabled, overBlocked;
    int spriteX;
  };
  Case const cases[] = {
      {"plain, idle", false, false, false, false, false, false, 0},
      {"plain, hovered", false, false, true, false, false, false, 50},
      {"plain, hovered, mouseoverdisabled", false, false, true, false, true, false, 0},
      {"plain, held", false, false, true, true, false, false, 100},
      {"plain, over look blocked on", false, false, false, false, true, true, 50},
      {"switch off, held", true, false, false, true, false, false, 100},
      {"switch on, idle", true, true, false, false, false, false, 150},
      {"switch on, hovered", true, true, true, false, false, false, 200},
      {"switch on, held", true, true, false, true, false, false, 250},
  };
  RecordingSkinTexture skin;
  // Held wins over hovered, as in the "plain, held" row where both are set and x is 100. A switch
  // that is on uses the second set of three sprites, 150, 200 and 250, in the same order of idle,
  // over and down.
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    QVNodeButton& button = make(kSprites, {{"mouseoverdisabled", c.mouseOverDisabled ? "yes" : "no"},
                                           {"isswitch", c.isSwitch ? "yes" : "no"}});
    // The state fields are written directly, so the sprite choice is tested apart from the event
    // handling. It also lets a row combine states without sending the events that lead to them.
    button.switched = c.switched;
    button.hovered = c.hovered ? 1 : 0;
    button.pressed[0] = c.held ? 1 : 0;
    button.setMouseOverBlocked(c.overBlocked);
    skin.clear();
    button.render(0.016);
    // The numbers are the source rectangle in the skin, then the destination on screen: the sprite
    // at (spriteX, 100), 40 x 20, goes to (10, 10) at the same size.
    std::string const expected = "drawRectInRect " + std::to_string(c.spriteX) + " 100 40 20 10 10 40 20 0 0";
    EXPECT_EQ(skin.calls("drawRectInRect"), std::vector<std::string>{expected});
  }
}

TEST_F(QVNodeButtonTest, UpSpriteAtItsOwnPlaceIsLeftToTheBackground) {
  RecordingSkinTexture skin;
  // No upx or upy is given, so the idle frame must record no sprite at all, while hovering still
  // draws the over sprite from (50, 100).
  QVNodeButton& button = make({{"posx", "10"}, {"posy", "10"}, {"width", "40"}, {"height", "20"},
                               {"overx", "50"}, {"overy", "100"}});
  button.render(0.016);
  EXPECT_TRUE(skin.calls("drawRectInRect").empty());
  button.hovered = 1;
  button.render(0.016);
  EXPECT_EQ(skin.calls("drawRectInRect"), std::vector<std::string>{"drawRectInRect 50 100 40 20 10 10 40 20 0 0"});
}

TEST_F(QVNodeButtonTest, PlainButtonPassesZeroAndSwitchItsNewState) {
  QVNodeButton& plain = make(kSprites);
  send(plain, kNodeButtonDown);
  send(plain, kNodeButtonUp);
  send(plain, kNodeButtonDown, 1);
  send(plain, kNodeButtonUp, 1);
  send(plain, kNodeDoubleClick);
  EXPECT_EQ(calls(), (std::vector<RecordedSlotCall>{{kDown, 0}, {kUp, 0}, {QVButtonSlots::kRightDown, 0},
                                            {QVButtonSlots::kRightUp, 0}, {QVButtonSlots::kDoubleClick, 0}}));
  // The 2 is the fifth argument that make passes to the button's constructor.
  EXPECT_EQ(calls()[0].deck, 2);

  QVNodeButton& toggle = make(kSprites, {{"isswitch", "yes"}});
  // The state flips on the press and the release reports the same value, so three clicks give 1 1,
  // 0 0, 1 1 and leave the switch on.
  for (int press = 0; press < 3; ++press) {
    send(toggle, kNodeButtonDown);
    send(toggle, kNodeButtonUp);
  }
  EXPECT_EQ(calls(), (std::vector<RecordedSlotCall>{{kDown, 1}, {kUp, 1}, {kDown, 0}, {kUp, 0}, {kDown, 1}, {kUp, 1}}));
  EXPECT_TRUE(send(toggle, kNodeButtonDown, 2)) << "a middle press is taken";
  EXPECT_EQ(calls().size(), 6u) << "but calls nothing";
  EXPECT_TRUE(toggle.switched) << "and does not toggle";
}

TEST_F(QVNodeButtonTest, MidiAndShortcutOnASwitch) {
  struct Case {
    char const* what;
    int status, data;
    std::vector<RecordedSlotCall> expected;
    bool switchedAfter;
  };
  // The upper four bits of the status select the kind of message and the lower four the channel,
  // so 0x93 must act like 0x90. A note on with velocity 0 counts as a release, which is the usual
  // MIDI convention. The releases here come without a press before them and so report the
  // untouched state 0.
  Case const cases[] = {
      {"note on toggles and presses", 0x90, 100, {{kDown, 1}}, true},
      {"note on on channel 3 too", 0x93, 1, {{kDown, 1}}, true},
      {"note off releases", 0x80, 64, {{kUp, 0}}, false},
      {"note on with velocity 0 releases", 0x90, 0, {{kUp, 0}}, false},
      {"controller presses and releases without toggling", 0xB0, 127, {{kDown, 0}, {kUp, 0}}, false},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row needs a new button, since a toggle left over from the row before would turn the
    // expected 1 into 0.
    QVNodeButton& button = make(kSprites, {{"isswitch", "yes"}});
    EXPECT_TRUE(send(button, kNodeMidi, 0, c.status, -1, c.data));
    EXPECT_EQ(calls(), c.expected);
    EXPECT_EQ(button.switched, c.switchedAfter);
  }
  QVNodeButton& button = make(kSprites, {{"isswitch", "yes"}});
  // One shortcut event stands for a whole click: it toggles, then calls both the down and the up
  // slot with the new state.
  EXPECT_TRUE(send(button, kNodeShortcut, -1, -1, 0));
  EXPECT_EQ(calls(), (std::vector<RecordedSlotCall>{{kDown, 1}, {kUp, 1}}));
}

TEST_F(QVNodeButtonTest, DisabledButtonHandlesNothing) {
  QVNodeButton& button = make(kSprites, {{"disabled", "yes"}, {"isswitch", "yes"}});
  for (int code : {kNodeButtonDown, kNodeButtonUp, kNodeDoubleClick, kNodeCursorEnters, kNodeMidi, kNodeShortcut}) {
    // With 0x90 as value and 100 as data the MIDI event is a note on, which toggles an enabled
    // switch in the test above. The false result therefore comes from the disabled attribute.
    EXPECT_FALSE(send(button, code, 0, 0x90, 0, 100)) << code;
  }
  EXPECT_TRUE(calls().empty());
  EXPECT_FALSE(button.switched);
}

TEST_F(QVNodeButtonTest, SetSwitchedOnShownAndHiddenPlainButtons) {
  QVNodeButton& shownButton = make(kSprites);
  // A shown button without isswitch ignores the request and calls no slot, even though the second
  // argument asks for the slots.
  shownButton.setSwitched(true, true);
  EXPECT_FALSE(shownButton.switched);
  EXPECT_FALSE(shownButton.getSwitched());
  EXPECT_TRUE(calls().empty());

  QVNodeButton& hidden = make(kSprites, {{"hidden", "yes"}});
  // While hidden, the same plain button does take the state and reports it as a press and a
  // release. Showing it drops the state again.
  hidden.setSwitched(true, true);
  EXPECT_TRUE(hidden.getSwitched());
  EXPECT_EQ(calls(), (std::vector<RecordedSlotCall>{{kDown, 1}, {kUp, 1}}));
  hidden.show(1, false);
  EXPECT_FALSE(hidden.getSwitched()) << "a shown plain button is never switched";
}

TEST_F(QVNodeButtonTest, CaptionIsDrawnOnlyWhenItChanged) {
  RecordingSkinTexture skin;
  QVNodeButton& button = make(kSprites, {{"caption", "PLAY"}});
  EXPECT_TRUE(button.showLabel);
  button.render(0.016);
  ASSERT_NE(button.texture, nullptr);
  // A static_cast checks nothing at run time, so this relies on the label texture being a
  // RecordingTexture while the recording skin is in place.
  auto* label = static_cast<RecordingTexture*>(button.texture);
  auto const uploads = [&] {
    int n = 0;
    // Finding the name at position 0 makes this a prefix test, so the arguments that follow it do
    // not matter.
    for (std::string const& call : label->calls) n += call.rfind("initWithOrRefreshData", 0) == 0 ? 1 : 0;
    return n;
  };
  EXPECT_EQ(uploads(), 1);
  button.render(0.016);
  EXPECT_EQ(uploads(), 1) << "nothing changed";
  button.setCaption("PLAY");
  button.render(0.016);
  EXPECT_EQ(uploads(), 1) << "the same text";
  button.setCaption("STOP");
  button.render(0.016);
  EXPECT_EQ(uploads(), 2);
  button.destroyTexture();  // the texture goes with the render thread's context
}

// Events press, hover, switch and hide the button on the main thread while the render thread
// draws it by that state each frame.
TEST_F(QVNodeButtonTest, StateChangesWhileAnotherThreadDraws) {
  RecordingSkinTexture skin;
  QVNodeButton& button = make(kSprites, {{"isswitch", "yes"}});
  button.show(1, false);
  std::atomic<bool> stop{false};
  std::atomic<int> frames{0};
  // The loop below starts after the first frame has been drawn, so the changes overlap with
  // running renders rather than finishing before the thread gets going.
  std::thread renderer([&] {
    while (!stop.load()) {
      button.render(0.016);
      ++frames;
    }
  });
  while (frames.load() == 0) std::this_thread::yield();
  // Each round is one click, so 2000 rounds toggle the switch back to off. The last round has i =
  // 1999, which shows the button because 1999 % 2 is 1.
  for (int i = 0; i < 2000; ++i) {
    send(button, kNodeCursorEnters);
    send(button, kNodeButtonDown);
    send(button, kNodeButtonUp);
    send(button, kNodeCursorLeaves);
    button.setMouseOverBlocked(i % 3 == 0);
    button.show(i % 2, false);
  }
  stop = true;
  // The join must come before the skin record is cleared, or a late frame could add a second
  // sprite to the single one expected below.
  renderer.join();
  skin.clear();
  button.setMouseOverBlocked(false);
  button.render(0.016);
  EXPECT_EQ(button.shown.load(), 1);
  EXPECT_FALSE(button.switched.load()) << "an even number of clicks";
  EXPECT_EQ(skin.calls("drawRectInRect"), std::vector<std::string>{"drawRectInRect 0 100 40 20 10 10 40 20 0 0"});
}

}  // namespace
