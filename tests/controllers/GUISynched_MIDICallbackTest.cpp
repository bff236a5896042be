// MIDI shortcuts end to end: a device of the fake MIDI system sends its bytes through ALSA's
// event encoder and the reader's decoder, the controller's input parses them, the queue
// carries them to the tick, and the built-in mapping delivers them to the skin control (or
// learns them).
#include "controllers/QVMidiDispatch.h"

#include <gtest/gtest.h>

#include <vector>

#include "controllers/QVControllers.h"
#include "controllers/QVHardwareController.h"
#include "controllers/QVMidiQueue.h"
#include "tests/controllers/MidiTestSupport.h"
#include "tests/support/LogCapture.h"

namespace {

using CallbackBytes = std::vector<unsigned char>;

// Each test starts with one connected MIDI source and its own shortcut table. Mappings are written
// straight into the table or learned from sent bytes, and the result is read from the events the
// controls collected.
class GUISynched_MIDICallbackTest : public testing::Test {
 protected:
  void SetUp() override {
    // The source has to exist before the controllers are loaded; otherwise none connects and the
    // check below stops the test.
    pads = midi.fake().addSource("pads:out");
    reinitializeAllConnectedControllers(true);
    ASSERT_EQ(CQVHardwareController::getControllersConnected(CQVHardwareController::kKindMidi), 1);
  }
  // TearDown runs before the members are destroyed, so the controllers are gone while the fake
  // MIDI system still exists.
  void TearDown() override { CQVHardwareController::DestroyAll(CQVHardwareController::kKindAll); }

  // What the device sends, as far as the tick.
  void send(CallbackBytes const& bytes) {
    // Playing only gets the bytes as far as the queue; the enabled tick after it delivers them, so
    // a test can check the results as soon as send() returns.
    midi.fake().play(pads, bytes);
    MIDIProcessRequestCallback(true);
  }
  // Deck -1 is used for actions that belong to no deck, such as "random".
  static TQVMidiMapping mapping(char const* action, int deck, int toggle) {
    return TQVMidiMapping{GetActionIndex(action), deck, static_cast<unsigned char>(toggle), 0};
  }
  static ControlEvent midiEvent(int status, int channel, int data1, int value) {
    return {kNodeMidi, status, -1, channel, data1, value};
  }
  // getMIDIShortcut answers through its reference arguments; only the number is of interest here,
  // and it is -1 for a control without a shortcut.
  static int shortcutNumber(QVDrawNode* node) {
    int channel = 0, number = 0;
    bool isKey = false, toggle = false;
    node->getMIDIShortcut(channel, isKey, number, toggle);
    return number;
  }

  FakeMidiScope midi;
  ShortcutNodeTable table;
  platform::MidiEndpoint pads = 0;
};

TEST_F(GUISynched_MIDICallbackTest, MappedMessagesReachTheirControls) {
  // The tables are indexed by number first and channel second, so [7][1] answers the bytes 0xB1,
  // 7.
  shortcutTables().midiControllers[7][1] = mapping("random", -1, 0);
  shortcutTables().midiNotes[60][0] = mapping("deck_play_pause", 0, 0);
  // The last argument turns toggle mode on. Any message for note 61 then becomes a press of 127
  // followed by a release of 0, whatever velocity was sent: 30 in one row, 0 in another.
  shortcutTables().midiNotes[61][0] = mapping("shuffle", -1, 1);
  struct Case {
    char const* what;
    CallbackBytes bytes;
    ShortcutTestNode* control;
    std::vector<ControlEvent> expected;
  } const cases[] = {
      {"a controller goes as 0xB0 with its value", {0xB1, 7, 99}, table.control("random"), {midiEvent(0xB0, 1, 7, 99)}},
      {"note on passes unchanged", {0x90, 60, 100}, table.control("deck_play_pause", 0), {midiEvent(0x90, 0, 60, 100)}},
      {"note off passes unchanged", {0x80, 60, 0}, table.control("deck_play_pause", 0), {midiEvent(0x80, 0, 60, 0)}},
      {"toggle mode: a note on is a whole press",
       {0x90, 61, 30},
       table.control("shuffle"),
       {midiEvent(0x90, 0, 61, 127), midiEvent(0x80, 0, 61, 0)}},
      {"toggle mode: so is a note off",
       {0x80, 61, 0},
       table.control("shuffle"),
       {midiEvent(0x90, 0, 61, 127), midiEvent(0x80, 0, 61, 0)}},
      {"an unmapped note reaches nobody", {0x90, 62, 100}, table.control("random"), {}},
      {"the same note on another channel is another shortcut", {0x91, 60, 100}, table.control("deck_play_pause", 0), {}},
      {"pitch bend is no shortcut", {0xE1, 7, 99}, table.control("random"), {}},
  };
  for (Case const& c : cases) {
    // Several rows share a control, whose events would otherwise add up from row to row.
    c.control->events.clear();
    send(c.bytes);
    EXPECT_EQ(c.control->events, c.expected) << c.what;
  }
  EXPECT_TRUE(table.control("deck_play_pause", 1)->events.empty()) << "deck B's control is another control";
}

// Whether a control gets toggle mode depends on the messages seen while it is the target: a note
// on followed by its note off means the pad reports both ends of a press, while a note off alone
// means it sends one message per press.
TEST_F(GUISynched_MIDICallbackTest, LearnsToggleModeFromWhatTheDeviceSends) {
  ShortcutTestNode* pad = table.control("shuffle");
  ShortcutTestNode* button = table.control("deck_play_pause", 1);
  table.learn(pad);
  send({0x90, 40, 100});
  send({0x80, 40, 0});  // on then off for one press: toggle off
  table.learn(button);
  send({0x92, 41, 0});  // a note on of velocity 0 alone is a note off: toggle on
  table.learn(nullptr);
  EXPECT_TRUE(pad->events.empty() && button->events.empty()) << "learning delivers nothing";

  int channel = -1, number = -1;
  bool isKey = false, toggle = true;
  pad->getMIDIShortcut(channel, isKey, number, toggle);
  // In the order channel, is a key, number, toggle: note 40 on channel 0 without toggle mode.
  EXPECT_EQ(std::vector<int>({channel, isKey, number, toggle}), std::vector<int>({0, 1, 40, 0}));
  button->getMIDIShortcut(channel, isKey, number, toggle);
  EXPECT_EQ(std::vector<int>({channel, isKey, number, toggle}), std::vector<int>({2, 1, 41, 1}));
  // The table entry keeps the deck of the learned control, so the note goes to deck 1's button and
  // not to the same action on deck 0.
  EXPECT_EQ(shortcutTables().midiNotes[41][2].deck, 1);

  // Without toggle mode both messages pass as sent, velocity 90 included.
  send({0x90, 40, 90});
  send({0x80, 40, 0});
  EXPECT_EQ(pad->events, (std::vector<ControlEvent>{midiEvent(0x90, 0, 40, 90), midiEvent(0x80, 0, 40, 0)}));
  // The same lone message that was learned now has to produce a full press and release.
  send({0x92, 41, 0});
  EXPECT_EQ(button->events, (std::vector<ControlEvent>{midiEvent(0x90, 2, 41, 127), midiEvent(0x80, 2, 41, 0)}));
}

// Learning keeps the mapping one to one in both directions: a new message replaces the control's
// older one, and a message taken by a second control is removed from the first. Table and controls
// are both checked, since each holds its half of the mapping.
TEST_F(GUISynched_MIDICallbackTest, AControlAnswersOneMessageAndAMessageOneControl) {
  ShortcutTestNode* first = table.control("shuffle");
  ShortcutTestNode* second = table.control("random");
  table.learn(first);
  send({0xB2, 5, 10});  // first learns a controller ...
  send({0x90, 40, 100});
  send({0x80, 40, 0});  // ... then a note, which replaces the controller
  EXPECT_EQ(shortcutTables().midiControllers[5][2].action, -1) << "the control's older mapping went";
  EXPECT_EQ(shortcutTables().midiNotes[40][0].action, GetActionIndex("shuffle"));

  table.learn(second);
  send({0x90, 40, 100});
  send({0x80, 40, 0});
  table.learn(nullptr);
  EXPECT_EQ(shortcutNumber(first), -1) << "the first control lost the note";
  EXPECT_EQ(shortcutNumber(second), 40);
  // The note was learned from an on and off pair, so toggle mode is off and a single note on gives
  // exactly one event.
  send({0x90, 40, 100});
  EXPECT_TRUE(first->events.empty());
  EXPECT_EQ(second->events, (std::vector<ControlEvent>{midiEvent(0x90, 0, 40, 100)}));
}

TEST_F(GUISynched_MIDICallbackTest, NothingWithoutATakerOrOutsideTheTables) {
  ShortcutTestNode* pad = table.control("shuffle");
  // Set before learning starts, so the control is a target that has no place to keep a MIDI
  // shortcut.
  pad->totalShortcutsMIDI = 0;
  table.learn(pad);
  send({0x90, 40, 100});
  EXPECT_EQ(shortcutTables().midiNotes[40][0].action, -1) << "a control without a MIDI shortcut learns nothing";
  table.learn(nullptr);
  // Values no device sends still must not index outside the tables.
  GUISynched_MIDICallback(nullptr, 0x90, 16, 40, 1, 0);
  GUISynched_MIDICallback(nullptr, 0x90, 0, 256, 1, 0);
  GUISynched_MIDICallback(nullptr, 0xB0, 0, -1, 1, 0);
  setShortcutNodeManagerOverride(nullptr);
  // A valid mapping is put in place so that the missing main frame is the one reason why no event
  // arrives.
  shortcutTables().midiNotes[40][0] = mapping("shuffle", -1, 0);
  GUISynched_MIDICallback(nullptr, 0x90, 0, 40, 1, 0);
  EXPECT_TRUE(pad->events.empty()) << "without a main frame nothing is delivered";
}

}  // namespace

namespace {

// The tick does two jobs, reloading controllers after a setup change and emptying the queue.
// Messages are queued here without a device, so the queue can be tested before any controller is
// loaded.
TEST(MIDIProcessRequestCallbackTest, ASetupChangeReloadsTheControllersAndDisabledDrops) {
  FakeMidiScope midi;
  ShortcutNodeTable table;
  midi.fake().addSource("pads:out");
  shortcutTables().midiNotes[60][0] = {GetActionIndex("shuffle"), -1, 0, 0};
  PutMidiData(nullptr, kMidiMarkerMessage, 0x90, 0, 60, 100, 0);
  // A disabled tick takes the message off the queue without delivering it. The enabled tick after
  // it proves this: had the message only been held back, it would arrive now.
  MIDIProcessRequestCallback(false);
  MIDIProcessRequestCallback(true);
  EXPECT_TRUE(table.control("shuffle")->events.empty()) << "dropped while disabled";

  LogCapture log;
  MIDISetupChangedNotification(nullptr, 1);  // an addition comes with a change: one reload
  MIDISetupChangedNotification(nullptr, 4);
  // The notifications only leave a request; nothing is loaded until the next tick.
  EXPECT_EQ(CQVHardwareController::getControllersConnected(CQVHardwareController::kKindAll), 0);
  MIDIProcessRequestCallback(true);
  EXPECT_EQ(log.lines("MIDI setup has changed"), 1);
  EXPECT_EQ(CQVHardwareController::getControllersConnected(CQVHardwareController::kKindMidi), 1);
  // The same message as the one dropped above. It arrives this time, so the mapping was valid all
  // along and has outlived the reload.
  PutMidiData(nullptr, kMidiMarkerMessage, 0x90, 0, 60, 100, 0);
  MIDIProcessRequestCallback(true);
  EXPECT_EQ(table.control("shuffle")->events.size(), 1u) << "an internal message goes to the built-in mapping";
  // Called while the fake MIDI system is still in scope; it must leave no controller of any kind
  // connected.
  deinitControllers();
  EXPECT_EQ(CQVHardwareController::getControllersConnected(CQVHardwareController::kKindAll), 0);
}

}  // namespace
