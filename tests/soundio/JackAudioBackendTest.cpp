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
#include "platform/audio/jack_device.h"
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
  std::string name = "velmorant-test";
  JackServer server(name);
  if (!server.started()) GTEST_SKIP() << "jackd is not installed";
  ASSERT_TRUE(server.waitReady()) << "the JACK server did not come up";
  setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
  platform::NullAudioBackend::instance().setEnabled(false);

  testing::internal::CaptureStdout();
  scanAudioDevices();
  int jack = -1;
  for (int i = 0; i < getAudioDeviceTotal(0, 0); ++i)
    if (std::string(audioDevices()[i].maker).find("JACK") != std::string::npos) jack = i;
  std::string scan = testing::internal::GetCapturedStdout();
  ASSERT_GE(jack, 0) << scan;
  EXPECT_TRUE(audioDevices()[jack].canSample48000);
  EXPECT_FALSE(audioDevices()[jack].canSample44100) << "a JACK server takes only its own rate";
  EXPECT_EQ(audioDevices()[jack].smallestFrames, 512) << "the server's period is the only block size";
  EXPECT_EQ(audioDevices()[jack].largestFrames, 512);
  EXPECT_EQ(audioDevices()[jack].inputChannels, 2) << "the dummy driver's capture ports";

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
  for (int i = 0; i < getAudioDeviceTotal(0, 0); ++i)
    EXPECT_EQ(std::string(audioDevices()[i].name).find("velmorant"), std::string::npos) << rescan;
  EXPECT_TRUE(device->isPlaying());
  device.reset();
  freeScanAudioDevices();

  // 48000 / 512 = 93.75 periods a second. The dummy driver skips periods it wakes too late for,
  // which a loaded two-core machine can make it do (more so where the system refuses the server
  // real-time priority); an unpaced device would deliver thousands a second, which is what this
  // guards against.
  double perSecond = calls / seconds;
  EXPECT_GE(perSecond, 60.0);
  EXPECT_LE(perSecond, 110.0);
  EXPECT_EQ(rtcheck::violationCount(), 0u) << rtcheck::lastViolation();
}


void countCallback(platform::AudioBufferList const*, platform::AudioBufferList* output, int frames, void*) {
  for (int c = 0; c < output->count; ++c)
    for (int i = 0; i < frames; ++i) output->buffers[c].data[i] = 0.0f;
  gOutputCalls.fetch_add(1, std::memory_order_relaxed);
}

template <typename Condition>
bool waitUntil(Condition condition) {
  for (int i = 0; i < 500 && !condition(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return condition();
}

// The server goes away under a running stream, stopped or killed: the stream reports itself
// lost, and stopping and closing it afterwards do not crash.
TEST(JackAudioBackendTest, AServerGoneUnderARunningStreamLeavesItLostAndClosable) {
  for (bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "killed" : "stopped");
    std::string name = "velmorant-gone";
    auto server = std::make_unique<JackServer>(name);
    if (!server->started()) GTEST_SKIP() << "jackd is not installed";
    ASSERT_TRUE(server->waitReady()) << "the JACK server did not come up";
    setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
    auto& backend = platform::JackAudioBackend::instance();
    backend.refresh();
    ASSERT_GT(backend.deviceCount(), 0);
    platform::AudioStreamRequest request;
    request.outputDevice = 0;
    request.inputDevice = 0;
    request.proc = &countCallback;
    std::unique_ptr<platform::AudioStream> stream = backend.open(request);
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(stream->start());
    int const before = gOutputCalls.load();
    ASSERT_TRUE(waitUntil([&] { return gOutputCalls.load() > before + 5; })) << "the server never called";
    EXPECT_FALSE(stream->lost());

    if (killed)
      server->crash();
    else
      server.reset();
    EXPECT_TRUE(waitUntil([&] { return stream->lost(); })) << "the loss was not noticed";
    EXPECT_FALSE(stream->start()) << "a lost stream does not start again";
    stream->stop();
    stream.reset();
    backend.refresh();
    EXPECT_EQ(backend.deviceCount(), 0) << "no server, no devices";
  }
}

}  // namespace
