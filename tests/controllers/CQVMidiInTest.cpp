/*
 * Raw MIDI bytes go in, and the tests check which parsed messages come out of the two callbacks,
 * how devices are listed and which lengths an output port sends. Most input tests call the parser
 * directly through feed(), so they decide where packets are cut; one plays the bytes from a fake
 * source to cover the whole path. The fake system's devices must be added before MIDI_init,
 * because the device tables show what existed at that call. Both callbacks write into one Received
 * object, handed over as the user pointer.
 */
#include "controllers/QVMidiIn.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controllers/QVMidiDevices.h"
#include "controllers/QVMidiOut.h"
#include "tests/controllers/MidiTestSupport.h"
#include "tests/support/LogCapture.h"

namespace {

struct ShortMessage {
  int status, channel, data1, data2;
  bool operator==(ShortMessage const&) const = default;
};

struct Received {
  std::vector<ShortMessage> messages;
  std::vector<std::vector<unsigned char>> sysex;
  // The callbacks are static because the input takes plain functions plus a user pointer, which is
  // cast back here. The last argument is left unnamed and goes unchecked.
  static void onShort(void* user, int status, int channel, int data1, int data2, int) {
    static_cast<Received*>(user)->messages.push_back({status, channel, data1, data2});
  }
  static void onSysEx(void* user, unsigned char* data, int length) {
    static_cast<Received*>(user)->sysex.emplace_back(data, data + length);
  }
};

using MidiBytes = std::vector<unsigned char>;

class CQVMidiInTest : public testing::Test {
 protected:
  void SetUp() override {
    source = midi.fake().addSource("pads:out");
    MIDI_init(0, nullptr);
  }
  // One handlePacket call per element, so a message spread over several elements shows whether the
  // parser keeps its state between calls.
  void feed(CQVMidiIn& in, std::vector<MidiBytes> const& packets) {
    for (MidiBytes const& p : packets) in.handlePacket(p.data(), static_cast<int>(p.size()), 0);
  }

  FakeMidiScope midi;
  platform::MidiEndpoint source = 0;
  Received got;
};

// The status is the high half of the first byte and the channel the low half: 0xC3 gives 0xC0 and
// 3, and 0xFA gives 0xF0 and 0x0A. Data bytes the packet doesn't have are reported as -1.
TEST_F(CQVMidiInTest, PacketsSplitIntoShortMessages) {
  struct Case {
    char const* what;
    MidiBytes packet;
    std::vector<ShortMessage> expected;
  } const cases[] = {
      {"one status byte", {0xFA}, {{0xF0, 0x0A, -1, -1}}},
      {"two bytes", {0xC3, 0x05}, {{0xC0, 3, 5, -1}}},
      {"three bytes", {0x92, 60, 100}, {{0x90, 2, 60, 100}}},
      {"two note-ons in one packet", {0x90, 60, 100, 0x91, 62, 90}, {{0x90, 0, 60, 100}, {0x90, 1, 62, 90}}},
      {"a remainder after whole messages is dropped", {0xB0, 7, 1, 0xB0, 8, 2, 0x90}, {{0xB0, 0, 7, 1}, {0xB0, 0, 8, 2}}},
  };
  CQVMidiIn in(0, &Received::onShort, &Received::onSysEx, &got);
  for (Case const& c : cases) {
    // One input parses all the rows, so the messages are cleared for each; got.sysex is left to
    // add up and is checked once after the loop.
    got.messages.clear();
    feed(in, {c.packet});
    EXPECT_EQ(got.messages, c.expected) << c.what;
  }
  EXPECT_TRUE(got.sysex.empty());
}

TEST_F(CQVMidiInTest, SysExOverSeveralPacketsArrivesOnceWhole) {
  CQVMidiIn in(0, &Received::onShort, &Received::onSysEx, &got);
  // Nine bytes up to F7 in three packets make one message. The 0x90, 0x3C behind F7 must not show
  // up as a short message either, which the single entry in got.messages at the end proves.
  feed(in, {{0xF0, 0x7E, 0x7F}, {0x06, 0x02, 0x41}, {0x01, 0x02, 0xF7, 0x90, 0x3C}});
  ASSERT_EQ(got.sysex.size(), 1u);
  EXPECT_EQ(got.sysex[0], (MidiBytes{0xF0, 0x7E, 0x7F, 0x06, 0x02, 0x41, 0x01, 0x02, 0xF7})) << "bytes after F7 dropped";

  // A new F0 in the middle starts the message over; short messages flow again afterwards.
  feed(in, {{0xF0, 0x01, 0x02}, {0xF0, 0x43}, {0xF7}, {0x90, 60, 1}});
  // Two, not three: the F0 01 02 that was cut short by the next F0 is never delivered.
  ASSERT_EQ(got.sysex.size(), 2u);
  EXPECT_EQ(got.sysex[1], (MidiBytes{0xF0, 0x43, 0xF7}));
  EXPECT_EQ(got.messages, (std::vector<ShortMessage>{{0x90, 0, 60, 1}}));
}

TEST_F(CQVMidiInTest, ASysExLongerThanTheBufferIsDroppedWholeAndLogged) {
  LogCapture log;
  CQVMidiIn in(0, &Received::onShort, &Received::onSysEx, &got);
  MidiBytes huge(CQVMidiIn::kSysExBytes + 10, 0x11);
  huge.front() = 0xF0;
  huge.back() = 0xF7;
  feed(in, {huge});
  EXPECT_TRUE(got.sysex.empty());
  // One line for the whole message, not one for each byte or piece that did not fit.
  EXPECT_EQ(log.lines("SysEx message longer than 32768 bytes was dropped"), 1);
  // The next message is whole again; a message of exactly the buffer's size still fits.
  MidiBytes full(CQVMidiIn::kSysExBytes, 0x22);
  full.front() = 0xF0;
  full.back() = 0xF7;
  // The short message comes first to show that the dropped one left nothing behind; the full one
  // then tests the limit itself, F0 and F7 included.
  feed(in, {{0xF0, 0x01, 0xF7}, full});
  ASSERT_EQ(got.sysex.size(), 2u);
  EXPECT_EQ(got.sysex[0], (MidiBytes{0xF0, 0x01, 0xF7}));
  EXPECT_EQ(got.sysex[1].size(), full.size());
}

TEST_F(CQVMidiInTest, OpensTheClampedIndexAndHearsThroughTheMidiSystem) {
  CQVMidiIn in(7, &Received::onShort, &Received::onSysEx, &got);
  EXPECT_EQ(in.deviceIndex(), 0) << "lowered to the last input";
  EXPECT_TRUE(in.isOpened());
  // A control change and a SysEx in one go; each must arrive at its own callback.
  midi.fake().play(source, {0xB1, 7, 64, 0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7});
  EXPECT_EQ(got.messages, (std::vector<ShortMessage>{{0xB0, 1, 7, 64}}));
  ASSERT_EQ(got.sysex.size(), 1u);
  EXPECT_EQ(got.sysex[0], (MidiBytes{0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7}));
}

TEST(QVMidiDevicesTest, TablesFollowTheMidiSystemAndStopAtTheirSize) {
  FakeMidiScope midi;
  // Filled beforehand, so the empty string below proves that a failed lookup still writes the
  // buffer.
  char name[64] = "stale";
  MIDI_init(0, nullptr);
  EXPECT_EQ(getMidiDeviceInputTotal(), 0);
  EXPECT_EQ(getMidiDeviceOutputTotal(), 0);
  EXPECT_EQ(getMidiDeviceInputNameFromIndex(0, name, sizeof name), 0);
  EXPECT_STREQ(name, "");
  Received got;
  CQVMidiIn none(0, &Received::onShort, &Received::onSysEx, &got);
  EXPECT_FALSE(none.isOpened());

  LogCapture log;
  // More sources than the table holds. The surplus is left out: index 99 is the last with a name,
  // and 100 answers null.
  for (int i = 0; i < 120; ++i) midi.fake().addSource("in:" + std::to_string(i), 0x1234, 0xAB);
  midi.fake().addDestination("out:0");
  MIDI_init(0, nullptr);
  MIDI_init(0, nullptr);  // a second listing replaces the first
  EXPECT_EQ(getMidiDeviceInputTotal(), kMidiMaxDevices);
  EXPECT_EQ(getMidiDeviceOutputTotal(), 1);
  EXPECT_STREQ(getMidiDeviceInputName(99), "in:99");
  EXPECT_EQ(getMidiDeviceInputName(100), nullptr);
  EXPECT_EQ(getMidiDeviceInputVID(3), 0x1234);
  // Index 1 is past the only output, and a product ID asked for there is 0.
  EXPECT_EQ(getMidiDeviceOutputPID(1), 0);
  // Each of the two MIDI_init calls logs its listing, hence 2. The IDs are printed as four hex
  // digits, so 0xAB becomes 00AB.
  EXPECT_EQ(log.lines("MidiIn  2: 'in:2' (VID:PID = 1234:00AB)"), 2);
  EXPECT_EQ(log.lines("MidiOut 0: 'out:0' (VID:PID = 0000:0000)"), 2);
  MIDI_deinit(0);
  EXPECT_EQ(getMidiDeviceInputTotal(), 0);
}

TEST(CQVMidiOutTest, SendsOneToTwoHundredFiftySixBytes) {
  FakeMidiScope midi;
  platform::MidiEndpoint const out = midi.fake().addDestination("synth:in");
  MIDI_init(0, nullptr);
  CQVMidiOut port(0);
  ASSERT_TRUE(port.isOpened());
  // 300 real bytes, so that even the refused length stays within the string's storage.
  std::string const bytes(300, '\x01');
  port.outlong(bytes.data(), 0);
  port.outlong(bytes.data(), 300);
  EXPECT_TRUE(midi.fake().sent.empty());
  port.outlong(bytes.data(), 256);
  port.outlong("\x90\x3C\x7F", 3);
  ASSERT_EQ(midi.fake().sent.size(), 2u);
  EXPECT_EQ(midi.fake().sent[0].second.size(), 256u);
  EXPECT_EQ(midi.fake().sent[1], std::make_pair(out, MidiBytes{0x90, 0x3C, 0x7F}));
  // An output index past the end leaves the port closed, unlike CQVMidiIn, which falls back to the
  // last input.
  EXPECT_FALSE(CQVMidiOut(1).isOpened());
}

}  // namespace
