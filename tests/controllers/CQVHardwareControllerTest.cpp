/*
 * Tests hardware controllers against a fake MIDI backend: how inputs get a controller, how a
 * script is chosen for it, and how incoming messages and HID reports turn into actions. A test
 * adds fake endpoints and scripts first, and then calls reinitializeAllConnectedControllers(),
 * which builds the controllers from what is there. A script is matched by USB ids, by the reply to
 * an identity request, or by the input's name. Messages played into the fake reach the mapping or
 * script when MIDIProcessRequestCallback() runs. Two helpers that read and scale report values are
 * tested on tables of cases.
 */
#include "controllers/QVHardwareController.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "controllers/QVControllers.h"
#include "controllers/QVMidiQueue.h"
#include "tests/controllers/ControllerScriptSupport.h"
#include "tests/controllers/MidiTestSupport.h"
#include "tests/support/LogCapture.h"

namespace {

using Bytes = std::vector<unsigned char>;
using C = CQVHardwareController;

Bytes const kIdentityRequest = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
// A universal identity reply: maker 00 20 29, family 12 00, model 34 00, version 01 02 03 04.
Bytes const kIdentityReply = {0xF0, 0x7E, 0x00, 0x06, 0x02, 0x00, 0x20, 0x29, 0x12, 0x00,
                              0x34, 0x00, 0x01, 0x02, 0x03, 0x04, 0xF7};

class CQVHardwareControllerTest : public testing::Test {
 protected:
  // The controllers live in a process-wide table and would reach the next test. They are destroyed
  // here because the fake backend, a member, still exists at this point.
  void TearDown() override {
    C::DestroyAll(C::kKindAll);
    MIDIProcessRequestCallback(false);
  }
  // For tests with a single input: returns the controller in the lowest used slot, or null when
  // there is none, which the callers check before going on.
  C* only() {
    for (int i = 0; i < C::kMaxInstances; ++i)
      if (C::instance(i) != nullptr) return C::instance(i);
    return nullptr;
  }

  FakeMidiScope midi;
  // Refers into midi, so it has to be declared after it; members are initialised in the order of
  // declaration.
  FakeMidiBackend& fake = midi.fake();
  ControllerScriptTable scripts;
};

TEST_F(CQVHardwareControllerTest, AReloadMakesOneControllerPerInputOnTheBuiltInMapping) {
  ShortcutNodeTable table;
  std::vector<platform::MidiEndpoint> inputs;
  for (char const* name : {"a:0", "b:0", "c:0"}) inputs.push_back(fake.addSource(name));
  reinitializeAllConnectedControllers(true);
  ASSERT_EQ(C::getControllersConnected(C::kKindMidi), 3);
  EXPECT_EQ(C::getControllersConnected(C::kKindHid), 0);

  // Ties note 60, the note played below, to an action, so that its event count tells how many
  // inputs came through.
  shortcutTables().midiNotes[60][0] = {GetActionIndex("shuffle"), -1, 0, 0};
  for (platform::MidiEndpoint input : inputs) fake.play(input, {0x90, 60, 100});
  MIDIProcessRequestCallback(true);
  EXPECT_EQ(table.control("shuffle")->events.size(), 3u) << "each input reaches the built-in mapping";
  // 0 here means connected but served by no script, which is why the built-in mapping got the
  // notes.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(C::IsMidiDeviceConnectedAndHasScriptAssigned(i), 0);

  // A second reload replaces the controllers: still three, not six.
  reinitializeAllConnectedControllers(true);
  EXPECT_EQ(C::getControllersConnected(C::kKindAll), 3);
  EXPECT_EQ(fake.connections.size(), 3u) << "the old inputs were closed";
  // Input 0 already has its controller, so another one for it is refused.
  EXPECT_EQ(C::Create(0, -1, nullptr), nullptr) << "one controller per input";

  // 14 more inputs join the first three, which makes 17, one more than there are slots.
  for (int i = 3; i < 17; ++i) fake.addSource("more:" + std::to_string(i));
  reinitializeAllConnectedControllers(true);
  EXPECT_EQ(C::getControllersConnected(C::kKindMidi), C::kMaxInstances) << "the 17th device gets none";
  // 99 is no possible result, so -1 afterwards shows that a refused Create() does write the slot.
  int slot = 99;
  EXPECT_EQ(C::Create(16, -1, &slot), nullptr);
  EXPECT_EQ(slot, -1);
}

TEST_F(CQVHardwareControllerTest, AnInputAndAnOutputOfOneNameAskForTheIdentity) {
  // The output that does not match comes first. The controller must therefore find output 1 by its
  // name and cannot pass by simply taking the first one.
  fake.addDestination("other:in");
  platform::MidiEndpoint const out = fake.addDestination("pads:port");
  platform::MidiEndpoint const in = fake.addSource("pads:port");
  LogCapture log;
  reinitializeAllConnectedControllers(true);
  C* controller = only();
  ASSERT_NE(controller, nullptr);
  EXPECT_EQ(controller->midiOutput(), 1);
  ASSERT_EQ(fake.sent.size(), 1u);
  EXPECT_EQ(fake.sent[0], std::make_pair(out, kIdentityRequest));
  EXPECT_FALSE(controller->isIdentified());
  EXPECT_EQ(log.lines("sysex id request sent"), 1);

  // Nine bytes are too few to be a reply; other SysEx messages identify nothing either.
  fake.play(in, {0xF0, 0x7E, 0x00, 0x06, 0x02, 0x00, 0x20, 0x29, 0xF7});
  // This one is long enough, but its 0x7E does not directly follow the 0xF0.
  fake.play(in, {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0x01, 0x02, 0xF7});
  EXPECT_FALSE(controller->isIdentified());
  fake.play(in, kIdentityReply);
  EXPECT_TRUE(controller->isIdentified());
  // The full id is the reply from its sixth byte to the closing F7; the short id in the log is the
  // first five of those bytes, 00 20 29 12 00.
  EXPECT_EQ(controller->lastSysExFullId(), "0020291200340001020304F7");
  EXPECT_EQ(log.lines("SysEx ID (size:17) '0020291200', full '0020291200340001020304F7'"), 1);
  EXPECT_EQ(controller->scriptIndex(), -1) << "no script serves it";
}

TEST_F(CQVHardwareControllerTest, AScriptIsFoundByTheIdentityReply) {
  // The first script shares three bytes with the reply's id 0020291200 but differs in the fourth.
  // The second names the start of that id, so index 3 must win over the lower index 0.
  QVControllerScript* other = scripts.add(0, kRecordingScriptBody + "function getSupportedMidiSysExIdString(x) { return '002029FF'; }");
  QVControllerScript* script = scripts.add(3, kRecordingScriptBody + "function getSupportedMidiSysExIdString(x) { return '00202912'; }");
  ASSERT_TRUE(other != nullptr && script != nullptr);
  fake.addDestination("pads:port");
  platform::MidiEndpoint const in = fake.addSource("pads:port");
  reinitializeAllConnectedControllers(true);
  C* controller = only();
  ASSERT_NE(controller, nullptr);
  fake.play(in, kIdentityReply);
  EXPECT_EQ(controller->scriptIndex(), 3);
  EXPECT_EQ(C::IsMidiDeviceConnectedAndHasScriptAssigned(0), 1);
  // The script is initialised exactly once, when the reply has identified it.
  EXPECT_EQ(ControllerScriptTable::ask(script, "inits"), 1);

  // Its messages now go to the script, not the built-in mapping.
  fake.play(in, {0x90, 61, 100});
  MIDIProcessRequestCallback(true);
  EXPECT_EQ(ControllerScriptTable::ask(script, "messages"), 1);
  EXPECT_EQ(ControllerScriptTable::ask(script, "lastNote"), 61);
}

TEST_F(CQVHardwareControllerTest, WithoutAReplyTheNameDecidesAfterOneSecond) {
  QVControllerScript* script =
      scripts.add(0, kRecordingScriptBody + "function getSupportedMidiDeviceNameForInput(x) { return 'PADS:PORT'; }");
  ASSERT_NE(script, nullptr);
  fake.addDestination("pads:port");
  fake.addSource("pads:port");
  reinitializeAllConnectedControllers(true);
  C* controller = only();
  ASSERT_NE(controller, nullptr);
  // Two ticks, because a MIDI controller passes over every other one; a pair is sure to hold one
  // it acts on.
  C::SendTickToAll();
  C::SendTickToAll();
  EXPECT_FALSE(controller->isIdentified()) << "still waiting for a reply";
  // Just over the one second for which a reply is awaited. The time is only looked at during a
  // tick, so the next pair is what makes the decision.
  std::this_thread::sleep_for(std::chrono::milliseconds(1050));
  C::SendTickToAll();
  C::SendTickToAll();
  EXPECT_TRUE(controller->isIdentified());
  EXPECT_EQ(controller->scriptIndex(), 0);
  EXPECT_EQ(ControllerScriptTable::ask(script, "inits"), 1);
  // A MIDI controller acts on every other tick.
  int const before = ControllerScriptTable::ask(script, "ticks");
  for (int i = 0; i < 8; ++i) C::SendTickToAll();
  EXPECT_EQ(ControllerScriptTable::ask(script, "ticks") - before, 4);
  C::DestroyAll(C::kKindMidi);
  EXPECT_EQ(C::getControllersConnected(C::kKindAll), 0);
}

// With no output there is nowhere to send an identity request, so the controller does not wait for
// a reply: it is identified before any tick, and nothing has been sent.
TEST_F(CQVHardwareControllerTest, WithoutAnOutputTheInputNameDecidesAtOnce) {
  QVControllerScript* script =
      scripts.add(1, kRecordingScriptBody + "function getSupportedMidiDeviceNameForInput(x) { return 'Keys:0'; }");
  ASSERT_NE(script, nullptr);
  fake.addSource("keys:0");
  reinitializeAllConnectedControllers(true);
  C* controller = only();
  ASSERT_NE(controller, nullptr);
  EXPECT_TRUE(controller->isIdentified());
  EXPECT_EQ(controller->scriptIndex(), 1);
  EXPECT_EQ(ControllerScriptTable::ask(script, "inits"), 1);
  EXPECT_TRUE(fake.sent.empty());
}

TEST_F(CQVHardwareControllerTest, UsbIdsFindTheScriptAndTheOutput) {
  // This script gives no name and no identity string, so the two USB ids are all it can be found
  // by.
  QVControllerScript* script = scripts.add(0, kRecordingScriptBody +
                                                  "function getSupportedMidiDeviceVID(x) { return 0x1234; }\n"
                                                  "function getSupportedMidiDevicePID(x) { return 0x5678; }\n");
  ASSERT_NE(script, nullptr);
  fake.addDestination("x:0");
  // Input and output have different names here, so only the shared ids can pair them; x:0 takes
  // index 0 so that the right answer is 1.
  fake.addDestination("deck:out", 0x1234, 0x5678);
  fake.addSource("deck:in", 0x1234, 0x5678);
  LogCapture log;
  reinitializeAllConnectedControllers(true);
  C* controller = only();
  ASSERT_NE(controller, nullptr);
  EXPECT_EQ(controller->scriptIndex(), 0);
  EXPECT_EQ(controller->midiOutput(), 1);
  EXPECT_TRUE(fake.sent.empty()) << "identified without asking";
  EXPECT_EQ(log.lines("[using VID:PID 1234:5678 both IN/OUT]"), 1);
  EXPECT_EQ(ControllerScriptTable::ask(script, "inits"), 1);
}

// A HID report of 4 bytes: 0b10100000, -2 as a signed byte, and 0x1234 as a 16-bit value.
unsigned char const kReport[] = {0xA0, 0xFE, 0x34, 0x12};

TEST(getBufferSpecificValueTest, ReadsWithinTheReport) {
  // Positions count elements of the type, not bytes: 16-bit element 1 is bytes 2 and 3, 34 12,
  // read low byte first as 0x1234. It needs four bytes, so a report of three is refused. Bits
  // count from the top of each byte and keep their place: bit 2 of 0xA0 gives 0x20, not 1.
  struct Case {
    char const* what;
    int type, position, flag;
    int size;
    bool ok;
    int value;
  } const cases[] = {
      {"bit 0 is the top bit of byte 0", TQVControllerData::kBit, 0, 0, 4, true, 0x80},
      {"bit 1", TQVControllerData::kBit, 1, 0, 4, true, 0},
      {"bit 2", TQVControllerData::kBit, 2, 0, 4, true, 0x20},
      {"bit 31", TQVControllerData::kBit, 31, 0, 4, true, 0},
      {"signed byte", TQVControllerData::kSigned8, 1, 0, 4, true, -2},
      {"unsigned byte", TQVControllerData::kUnsigned8, 1, 0, 4, true, 254},
      {"unsigned 16-bit element 1", TQVControllerData::kUnsigned16, 1, 0, 4, true, 0x1234},
      {"signed 16-bit element 0", TQVControllerData::kSigned16, 0, 0, 4, true, static_cast<int16_t>(0xFEA0)},
      {"signed 32-bit", TQVControllerData::kSigned32, 0, 0, 4, true, 0x1234FEA0},
      {"flag above 1", TQVControllerData::kUnsigned8, 0, 2, 4, false, 0},
      {"unknown type", 9, 0, 0, 4, true, 0},
      {"bit past a short report", TQVControllerData::kBit, 16, 0, 2, false, 0},
      {"16-bit past a short report", TQVControllerData::kUnsigned16, 1, 0, 3, false, 0},
      {"32-bit past a short report", TQVControllerData::kSigned32, 0, 0, 3, false, 0},
      {"negative position", TQVControllerData::kUnsigned8, -1, 0, 4, false, 0},
  };
  for (Case const& c : cases) {
    // 77 is not expected anywhere, so a case passes only if the value was written. A refused read
    // sets it to 0; an unknown type also gives 0 but counts as read.
    int value = 77;
    EXPECT_EQ(getBufferSpecificValue(kReport, c.size, c.type, c.position, c.flag, value), c.ok) << c.what;
    EXPECT_EQ(value, c.value) << c.what;
  }
}

TEST(convertSpecificValueToFloatTest, ScalesByTheRangeAndGuardsAZeroRange) {
  auto data = [](int type, int value, float minimum, float maximum) {
    TQVControllerData d;
    d.dataType = type;
    d.lastValue = value;
    d.minimum = minimum;
    d.maximum = maximum;
    return d;
  };
  // Signed values are scaled separately on each side of zero, so 0 in -128 to 127 is exactly 0.5,
  // not 128/255. A limit of zero on the side in use gives 0 instead of a division by zero. For a
  // bit, being set is enough: 0x20 becomes 1, not 32.
  struct Case {
    char const* what;
    TQVControllerData d;
    float expected;
  } const cases[] = {
      {"signed top", data(TQVControllerData::kSigned8, 127, -128, 127), 1.0f},
      {"signed middle", data(TQVControllerData::kSigned8, 0, -128, 127), 0.5f},
      {"signed bottom", data(TQVControllerData::kSigned16, -128, -128, 127), 0.0f},
      {"unsigned", data(TQVControllerData::kUnsigned16, 512, 0, 1024), 0.5f},
      {"bit", data(TQVControllerData::kBit, 0x20, 0, 1), 1.0f},
      {"unsigned with no maximum", data(TQVControllerData::kUnsigned8, 5, 0, 0), 0.0f},
      {"signed with no minimum", data(TQVControllerData::kSigned32, -5, 0, 10), 0.0f},
      {"signed with no maximum", data(TQVControllerData::kSigned32, 5, -10, 0), 0.0f},
      {"unknown type", data(9, 5, 0, 10), 0.0f},
  };
  for (Case const& c : cases) EXPECT_FLOAT_EQ(convertSpecificValueToFloat(c.d), c.expected) << c.what;
}

// The controller is made through a MIDI input, and the reports are handed to it directly, so no
// HID device is needed.
TEST_F(CQVHardwareControllerTest, HidReportsBecomeScriptActions) {
  QVControllerScript* script =
      scripts.add(0, kRecordingScriptBody + "function getSupportedMidiDeviceNameForInput(x) { return 'hid:0'; }");
  ASSERT_NE(script, nullptr);
  fake.addSource("hid:0");
  reinitializeAllConnectedControllers(true);
  C* controller = only();
  ASSERT_NE(controller, nullptr);
  ASSERT_EQ(controller->scriptIndex(), 0);

  TQVHidInputAction jog;
  TQVHidCondition page;  // byte 0 selects the report kind
  page.data.dataType = TQVControllerData::kUnsigned8;
  page.expected = 1;
  // The action is looked at only when its condition holds, that is, when byte 0 equals 1.
  jog.conditions.push_back(page);
  TQVHidAction wheel;
  wheel.name = "jog";
  wheel.id = 4;
  wheel.data.actionKind = 1;
  wheel.data.dataType = TQVControllerData::kUnsigned8;
  wheel.data.position = 1;
  // The range also tells where the wheel wraps: 0 to 255 makes 256 positions in a turn.
  wheel.data.minimum = 0;
  wheel.data.maximum = 255;
  jog.actions.push_back(wheel);
  controller->setHidInputAction("jog", jog);

  auto report = [&](unsigned char kind, unsigned char position) {
    unsigned char const bytes[] = {kind, position};
    controller->processHidActionChanges(bytes, 2);
  };
  report(1, 250);  // first reading: stored only
  report(2, 10);   // another report kind: not this action
  report(1, 250);  // unchanged
  EXPECT_EQ(ControllerScriptTable::ask(script, "actions"), 0);
  report(1, 4);  // 250 -> 4 wraps forward by 10
  // 4 - 250 is -246, more than half a turn back, so a whole turn of 256 is added to give 10. The
  // script records a thousand per step.
  EXPECT_EQ(ControllerScriptTable::ask(script, "lastDelta"), 10000);
  report(1, 1);
  // 1 - 4 is a short way back, so it stays -3 without a wrap.
  EXPECT_EQ(ControllerScriptTable::ask(script, "lastDelta"), -3000);
  unsigned char const shortReport[] = {1};
  controller->processHidActionChanges(shortReport, 1);  // the value lies beyond what came
  // Still the two wheel movements from above; the short report added none.
  EXPECT_EQ(ControllerScriptTable::ask(script, "actions"), 2);
}

TEST(getHIDControllerNameTest, ListsTheKnownHidControllers) {
  // The list is process-wide, so the test fills it with one entry of its own and empties it at the
  // end.
  hidControllers() = {{"Deck One", 1, 2}};
  char name[32] = "x";
  getHIDControllerName(0, name, sizeof name);
  EXPECT_STREQ(name, "Deck One");
  // Index 1 is one past the end. The buffer still holds "Deck One" from the call before, so an
  // empty string shows that it was overwritten.
  getHIDControllerName(1, name, sizeof name);
  EXPECT_STREQ(name, "");
  // A null buffer of size 0 must be accepted without being written to.
  getHIDControllerName(0, nullptr, 0);
  EXPECT_EQ(getTotalHIDControllers(), 1);
  hidControllers().clear();
}

}  // namespace
