// The JACK backend through a real server: the test starts its own dummy-driver server under a
// private name (48000 Hz, 512-frame periods, paced by the server's clock) and stops it after.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "common/RealtimeCheck.h"
#include "platform/audio/null_device.h"
#include "soundio/CADevices.h"
#include "soundio/CCAoutput.h"
#include "tests/support/JackServer.h"

namespace {

std::atomic<int> gOutputCalls{0};

int countOutput(float* samples, int frames, int channels, void*) {
  for (int i = 0; i < frames * channels; ++i) samples[i] = 0.0f;
  gOutputCalls.fetch_add(1, std::memory_order_relaxed);
  return 0;
}

int ignoreInput(float*, int, int, void*) { return 0; }

TEST(JackAudioBackendTest, DeliversPacedCallbacksThroughTheRateStretch) {
  std::string name = "velmorant-test-" + std::to_string(getpid());
  JackServer server(name);
  if (!server.started()) GTEST_SKIP() << "jackd is not installed";
  ASSERT_TRUE(server.waitReady()) << "the JACK server did not come up";
  setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
  platform::NullAudioBackend::instance().setEnabled(false);

  testing::internal::CaptureStdout();
  scanAudioDevices();
  int jack = -1;
  for (int i = 0; i < CA_DEVs; ++i)
    if (std::string(CA_DEVICE[i].maker).find("JACK") != std::string::npos) jack = i;
  std::string scan = testing::internal::GetCapturedStdout();
  ASSERT_GE(jack, 0) << scan;
  EXPECT_TRUE(CA_DEVICE[jack].canSample48000);
  EXPECT_FALSE(CA_DEVICE[jack].canSample44100) << "a JACK server takes only its own rate";
  EXPECT_EQ(CA_DEVICE[jack].smallestFrames, 512) << "the server's period is the only block size";
  EXPECT_EQ(CA_DEVICE[jack].largestFrames, 512);
  EXPECT_EQ(CA_DEVICE[jack].inputChannels, 2) << "the dummy driver's capture ports";

  rtcheck::resetViolations();
  unsigned in = 0, out = 0;
  testing::internal::CaptureStdout();
  // Asked for 256, the device takes the server's period.
  auto device = std::make_unique<CCAoutput>(jack, -1, 44100, in, out, &ignoreInput, &countOutput, 256, nullptr);
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("error -- can't set the samplerate for OUTPUT (is 48000Hz and should've been 44100Hz)\n"),
            std::string::npos)
      << printed;
  ASSERT_TRUE(device->isPlaying()) << printed;
  EXPECT_FALSE(device->inputSilent());
  EXPECT_EQ(device->GetLatency(), 512);
  EXPECT_DOUBLE_EQ(device->outputRate(), 48000.0);

  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // settle
  int before = gOutputCalls.load();
  auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  int calls = gOutputCalls.load() - before;
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Listed again while it plays, our own client is no device to play on.
  testing::internal::CaptureStdout();
  rescanAudioDevices();
  std::string const rescan = testing::internal::GetCapturedStdout();
  for (int i = 0; i < CA_DEVs; ++i)
    EXPECT_EQ(std::string(CA_DEVICE[i].name).find("velmorant"), std::string::npos) << rescan;
  EXPECT_TRUE(device->isPlaying());
  device.reset();
  freeScanAudioDevices();

  // 48000 / 512 = 93.75 periods a second. The dummy driver runs without real-time priority,
  // so a loaded two-core machine can make it skip periods; an unpaced device would deliver
  // thousands a second, which is what this guards against.
  double perSecond = calls / seconds;
  EXPECT_GE(perSecond, 60.0);
  EXPECT_LE(perSecond, 110.0);
  EXPECT_EQ(rtcheck::violationCount(), 0u) << rtcheck::lastViolation();
}

}  // namespace
