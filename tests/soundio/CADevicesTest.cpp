/*
 * Checks the audio device table and the query functions that read it, using made-up devices
 * instead of hardware. Each test describes its devices with stepped(), adjusts the fields it cares
 * about and hands them to useDevices(), which has to come before any query because the queries
 * answer from the table it sets up. The text printed by the scan is then compared through
 * scanOutput, and the entries through audioDevices() or by index.
 */
#include "soundio/CADevices.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/soundio/NullDeviceFixture.h"

namespace {

class CADevicesTest : public NullDeviceFixture {};

TEST_F(CADevicesTest, ScanListsDevicesWithOutputsAndPrintsTheirDetails) {
  auto out = stepped(48000, 256);
  out.name = "Deck monitor";
  out.smallestFrames = 64;
  out.largestFrames = 2048;
  // With two channels this gives two buffers of one channel in the printout below; the second
  // device keeps one buffer of two channels.
  out.oneBufferPerChannel = true;
  auto inputOnly = stepped();
  inputOnly.name = "Microphone only";
  inputOnly.outputChannels = 0;
  inputOnly.defaultDevice = false;
  useDevices({out, inputOnly});

  // Both devices are printed, yet only the one with outputs enters the table. An assert, since
  // entry 0 is read further down.
  ASSERT_EQ(getAudioDeviceTotal(0, 0), 1) << "a device without outputs is not counted";
  EXPECT_EQ(scanOutput,
            "Found 2 devices\n"
            "\nDevice[0] Deck monitor\n"
            "kAudioDevicePropertyLatency=0\n"
            "kAudioDevicePropertyBufferFrameSize=256\n"
            "kAudioDevicePropertyBufferFrameSizeRange=[64..2048]\n"
            "    output stream[0] has 2 buffers\n"
            "      buffer[0] has 1 channels\n"
            "      buffer[1] has 1 channels\n"
            "    input stream[0] has 2 buffers\n"
            "      buffer[0] has 1 channels\n"
            "      buffer[1] has 1 channels\n"
            "is default input=1, output=1\n"
            "\nDevice[1] Microphone only\n"
            "kAudioDevicePropertyLatency=0\n"
            "kAudioDevicePropertyBufferFrameSize=512\n"
            "kAudioDevicePropertyBufferFrameSizeRange=[32..4096]\n"
            "    input stream[0] has 1 buffers\n"
            "      buffer[0] has 2 channels\n"
            "is default input=0, output=0\n"
            "--FINISH--\n");
  TCAdevice const& d = audioDevices()[0];
  EXPECT_EQ(d.outputChannels, 2);
  EXPECT_EQ(d.inputChannels, 2);
  // The device runs at 48000 alone, so the 44100 flag has to stay off.
  EXPECT_TRUE(d.canSample48000);
  EXPECT_FALSE(d.canSample44100);
  EXPECT_EQ(d.smallestFrames, 64);
  EXPECT_EQ(d.largestFrames, 2048);
}

TEST_F(CADevicesTest, QueriesOutsideTheCountAnswerNothing) {
  useDevices({stepped()});
  char name[256] = "junk";
  EXPECT_EQ(getAudioDeviceNameFromIndex(0, name), 1);
  EXPECT_STREQ(name, "Velmorant null audio");
  // With one device in the table, 1 is the first index past its end.
  for (int index : {-1, 1, 99}) {
    // Refilled on each pass, so an empty name proves that this very call cleared it.
    std::strcpy(name, "junk");
    EXPECT_EQ(getAudioDeviceNameFromIndex(index, name), 0) << index;
    EXPECT_STREQ(name, "") << index;
    EXPECT_EQ(getAudioDeviceInputChannels(index), 0) << index;
    EXPECT_EQ(getAudioDeviceOutputChannels(index), 0) << index;
  }
  EXPECT_EQ(getAudioDeviceNameFromIndex(0, nullptr), 0);
  EXPECT_EQ(getAudioDeviceChannelNameFromIndex(0, 0, 0, nullptr), 0);
  std::strcpy(name, "junk");
  // A channel without a name still counts as answered: the result is 1 and the old text is
  // replaced by an empty string.
  EXPECT_EQ(getAudioDeviceChannelNameFromIndex(0, 0, 0, name), 1);
  EXPECT_STREQ(name, "");
}

TEST_F(CADevicesTest, DefaultDeviceRules) {
  auto a = stepped();
  a.name = "A";
  a.defaultDevice = false;
  auto b = stepped();
  b.name = "B";
  b.defaultDevice = false;
  useDevices({a, b});
  EXPECT_EQ(getDefaultAudioDeviceIndex(true), 0) << "no entry has the flag";
  EXPECT_EQ(getDefaultAudioDeviceIndex(false), 0);
  b.defaultDevice = true;
  // The list holds copies, so the changed flag counts only once the devices are handed over again.
  useDevices({a, b});
  EXPECT_EQ(getDefaultAudioDeviceIndex(true), 1);
  EXPECT_EQ(getDefaultAudioDeviceIndex(false), 1);
}

TEST_F(CADevicesTest, PairingNeedsDevicesThatCanShareAStream) {
  auto a = stepped(44100);
  a.name = "Out";
  auto b = stepped(44100);
  b.name = "In";
  auto c = stepped(48000);
  c.name = "Other clock";
  useDevices({a, b, c});
  uint32_t id = 0;
  testing::internal::CaptureStdout();
  EXPECT_EQ(CA_CreateAggregateDevice(audioDevices()[0].id, audioDevices()[1].id, id), 0);
  // 44100 against 48000: differing rates can't be paired, while the two 44100 devices above can.
  EXPECT_NE(CA_CreateAggregateDevice(audioDevices()[0].id, audioDevices()[2].id, id), 0);
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("error CA_CreateAggregateDevice - 6 create aggregate AudioDeviceID\n"), std::string::npos);
}

}  // namespace
