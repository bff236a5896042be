#include "platform/audio/null_device.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

std::atomic<int> gBlocks{0};

void countBlock(platform::AudioBufferList const*, platform::AudioBufferList* out, int frames, void*) {
  for (int b = 0; b < out->count; ++b)
    for (int i = 0; i < frames * out->buffers[b].channels; ++i) out->buffers[b].data[i] = 0.25f;
  gBlocks.fetch_add(1);
}

platform::AudioStreamRequest request(int frames) {
  platform::AudioStreamRequest r;
  r.outputDevice = 0;
  r.frames = frames;
  r.proc = &countBlock;
  return r;
}

TEST(NullAudioBackendTest, PacedDeviceDeliversBlocksInRealTime) {
  auto& null = platform::NullAudioBackend::instance();
  platform::NullAudioDeviceConfig c;
  c.paced = true;
  c.rate = 44100;
  null.configure({c});
  gBlocks = 0;
  auto stream = null.open(request(441));  // 100 blocks a second
  ASSERT_TRUE(stream);
  // The count is held against the clock the stream really ran for: on a loaded machine this
  // thread's pause may last far longer than asked, and the device must keep to the clock, not
  // to the pause.
  auto const beforeStart = std::chrono::steady_clock::now();
  ASSERT_TRUE(stream->start());
  auto const afterStart = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  auto const beforeStop = std::chrono::steady_clock::now();
  stream->stop();
  auto const afterStop = std::chrono::steady_clock::now();
  auto const seconds = [](auto from, auto to) { return std::chrono::duration<double>(to - from).count(); };
  int blocks = gBlocks.load();
  EXPECT_LE(blocks, int(seconds(beforeStart, afterStop) * 100) + 1) << "never ahead of the clock";
  // A paced device catches up on the blocks it was late for; it may still be behind by what a
  // loaded two-core machine kept it waiting.
  EXPECT_GE(blocks, int((seconds(afterStart, beforeStop) - 0.2) * 100));
  EXPECT_EQ(null.step(1), 0) << "a paced device cannot be stepped";
}

// A block held up is one a sound card would have dropped; the paced device keeps the longest
// such lateness, so that a test can tell a starved machine from a wrong sound.
TEST(NullAudioBackendTest, PacedDeviceKeepsItsLongestLateness) {
  auto& null = platform::NullAudioBackend::instance();
  platform::NullAudioDeviceConfig c;
  c.paced = true;
  null.configure({c});
  static std::atomic<int> calls{0};
  calls = 0;
  platform::AudioStreamRequest r = request(441);
  r.proc = [](platform::AudioBufferList const*, platform::AudioBufferList*, int, void*) {
    if (calls.fetch_add(1) == 3) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  };
  auto stream = null.open(r);
  ASSERT_TRUE(stream);
  null.resetLongestLateness();
  auto const start = std::chrono::steady_clock::now();
  ASSERT_TRUE(stream->start());
  auto const limit = start + std::chrono::seconds(10);
  while (calls.load() < 30 && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  stream.reset();
  double const ran = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The block after the held one was due 10 ms into the 200 ms.
  EXPECT_GE(null.longestLatenessSeconds(), 0.18);
  EXPECT_LE(null.longestLatenessSeconds(), ran);
  null.resetLongestLateness();
  EXPECT_EQ(null.longestLatenessSeconds(), 0.0);
}

// A paced stream's own thread writes the capture while it plays; the capture is read once the
// stream has closed, and the next stream starts its own.
TEST(NullAudioBackendTest, PacedCaptureIsReadAfterTheStreamCloses) {
  auto& null = platform::NullAudioBackend::instance();
  platform::NullAudioDeviceConfig c;
  c.paced = true;
  c.captureFrames = 4410;
  null.configure({c});
  auto stream = null.open(request(441));
  ASSERT_TRUE(stream);
  gBlocks = 0;
  ASSERT_TRUE(stream->start());
  auto const limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (gBlocks.load() < 2 && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  stream.reset();
  std::vector<float> captured = null.capturedOutput();
  ASSERT_GE(captured.size(), 441u * 2);
  EXPECT_EQ(captured.front(), 0.25f);
  EXPECT_EQ(captured.back(), 0.25f);

  c.paced = false;
  null.configure({c});
  stream = null.open(request(441));
  ASSERT_TRUE(stream);
  EXPECT_TRUE(null.capturedOutput().empty()) << "an open stream answers with its own capture";
}

TEST(NullAudioBackendTest, SteppedDeviceRunsOnlyWhenStepped) {
  auto& null = platform::NullAudioBackend::instance();
  platform::NullAudioDeviceConfig c;
  c.paced = false;
  c.captureFrames = 1024;
  null.configure({c});
  gBlocks = 0;
  auto stream = null.open(request(256));
  ASSERT_TRUE(stream);
  EXPECT_EQ(null.step(3), 0) << "not started";
  stream->start();
  EXPECT_EQ(null.step(3), 3);
  EXPECT_EQ(gBlocks.load(), 3);
  EXPECT_EQ(null.blocksDelivered(), 3);
  EXPECT_EQ(null.capturedOutput().size(), 3u * 256 * 2);
  null.step(2);
  std::vector<float> captured = null.capturedOutput();
  ASSERT_EQ(captured.size(), 1024u * 2) << "capture keeps the newest frames";
  EXPECT_EQ(captured.back(), 0.25f);
  EXPECT_FALSE(null.open(request(256))) << "one stream a device at a time";
}

TEST(NullAudioBackendTest, OnlyItsOwnRateIsSupported) {
  auto& null = platform::NullAudioBackend::instance();
  platform::NullAudioDeviceConfig c;
  c.rate = 48000;
  null.configure({c, c});
  EXPECT_TRUE(null.supportsRate(0, 48000));
  EXPECT_FALSE(null.supportsRate(0, 44100));
  EXPECT_FALSE(null.supportsRate(5, 48000));
  EXPECT_TRUE(null.canPair(0, 1));
  EXPECT_FALSE(null.canPair(0, 7));
}

void writeLevel(platform::AudioBufferList const*, platform::AudioBufferList* out, int frames, void* context) {
  float level = *static_cast<float*>(context);
  for (int b = 0; b < out->count; ++b)
    for (int i = 0; i < frames * out->buffers[b].channels; ++i) out->buffers[b].data[i] = level;
}

// The 16-bit mode plays what a converter without clipping makes of a sample: within full
// scale the sample to 1/32768, beyond it wrapped to the other sign.
TEST(NullAudioBackendTest, SixteenBitModeWrapsWhatIsBeyondFullScale) {
  auto& null = platform::NullAudioBackend::instance();
  platform::NullAudioDeviceConfig c;
  c.paced = false;
  c.int16 = true;
  c.captureFrames = 64;
  null.configure({c});
  struct Case {
    float level;
    bool wraps;
  };
  for (Case k : {Case{0.5f, false}, Case{-0.999f, false}, Case{1.0f, false}, Case{1.5f, true}, Case{-1.25f, true}}) {
    float level = k.level;
    platform::AudioStreamRequest r = request(64);
    r.proc = &writeLevel;
    r.context = &level;
    auto stream = null.open(r);
    ASSERT_TRUE(stream);
    stream->start();
    null.step(1);
    float played = null.capturedOutput().front();
    if (k.wraps)
      EXPECT_LT(played * k.level, 0.0f) << k.level << " comes out as " << played;
    else
      EXPECT_NEAR(played, k.level, 1.0 / 16384) << k.level;
  }
}

// Devices play side by side and are stepped together; an unplugged device leaves the list,
// its stream reports the loss and is called no more, and it can be plugged in again.
TEST(NullAudioBackendTest, DevicesPlaySideBySideAndCanBeUnplugged) {
  auto& null = platform::NullAudioBackend::instance();
  platform::NullAudioDeviceConfig a, b;
  a.name = "A";
  b.name = "B";
  a.paced = b.paced = false;
  a.captureFrames = b.captureFrames = 1024;
  null.configure({a, b});
  float levelA = 0.25f, levelB = -0.5f;
  platform::AudioStreamRequest r = request(128);
  r.proc = &writeLevel;
  r.context = &levelA;
  auto first = null.open(r);
  r.outputDevice = 1;
  r.context = &levelB;
  auto second = null.open(r);
  ASSERT_TRUE(first && second);
  first->start();
  second->start();
  EXPECT_EQ(null.step(2), 2);
  EXPECT_EQ(null.blocksDelivered(0), 2);
  EXPECT_EQ(null.blocksDelivered(1), 2);
  EXPECT_EQ(null.capturedOutput(1).back(), -0.5f);

  null.unplug(0);
  EXPECT_TRUE(first->lost());
  EXPECT_FALSE(second->lost());
  ASSERT_EQ(null.deviceCount(), 1);
  platform::AudioDeviceDescription d;
  ASSERT_TRUE(null.describe(0, d));
  EXPECT_EQ(d.name, "B") << "the list closes up";
  null.step(3);
  EXPECT_EQ(null.blocksDelivered(0), 2) << "no call after the loss";
  EXPECT_EQ(null.blocksDelivered(1), 5);

  first.reset();
  null.plugIn(0);
  EXPECT_EQ(null.deviceCount(), 2);
  r.outputDevice = 0;
  r.context = &levelA;
  first = null.open(r);
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->start());
  EXPECT_FALSE(first->lost());
}

}  // namespace
