#include "platform/audio/null_device.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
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

// A clock that moves only when the test (or a block standing in for a slow one) moves it; the
// pacing thread waits on it as it would on the monotonic clock.
class TestClock : public platform::NullAudioClock {
 public:
  long long nowNs() override {
    std::lock_guard<std::mutex> hold(lock_);
    return now_;
  }
  void sleepUntilNs(long long dueNs) override {
    std::unique_lock<std::mutex> hold(lock_);
    sleeping_ = true;
    changed_.notify_all();
    changed_.wait(hold, [&] { return now_ >= dueNs || released_; });
    sleeping_ = false;
  }
  void advance(std::chrono::milliseconds by) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      now_ += std::chrono::duration_cast<std::chrono::nanoseconds>(by).count();
    }
    changed_.notify_all();
  }
  // Waits until the pacing thread sleeps on the clock (false when it never does): the grid of
  // its blocks starts at the time it first reads.
  bool awaitSleeper() {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::seconds(10), [&] { return sleeping_; });
  }
  // Every wait returns from now on, so that the stream's thread can be stopped.
  void release() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      released_ = true;
    }
    changed_.notify_all();
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  long long now_ = 1000000000000LL;
  bool sleeping_ = false;
  bool released_ = false;
};

// Lets the clock go when a test ends, however it ends, so that the stream's thread stops.
struct ReleasedAtTheEnd {
  TestClock& clock;
  ~ReleasedAtTheEnd() { clock.release(); }
};

// Waits until `count` holds at least `blocks`; false if it never does (a stuck device).
bool waitForBlocks(std::atomic<int> const& count, int blocks) {
  auto const giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (count.load() < blocks) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A paced device delivers each block at its time on the device's clock and never before it;
// after a stall it catches up with the blocks it was late for, back to back, and keeps how
// late it was.
TEST(NullAudioBackendTest, PacedDeviceKeepsToItsClockAndCatchesUp) {
  auto& null = platform::NullAudioBackend::instance();
  TestClock clock;
  platform::NullAudioDeviceConfig c;
  c.paced = true;
  c.rate = 44100;
  c.clock = &clock;
  null.configure({c});
  gBlocks = 0;
  auto stream = null.open(request(441));  // a block every 10 ms
  ASSERT_TRUE(stream);
  ReleasedAtTheEnd released{clock};
  null.resetLongestLateness();
  ASSERT_TRUE(stream->start());
  ASSERT_TRUE(clock.awaitSleeper());
  for (int block = 1; block <= 10; ++block) {
    clock.advance(std::chrono::milliseconds(10));
    ASSERT_TRUE(waitForBlocks(gBlocks, block)) << "block " << block << " is delivered at its time";
    EXPECT_EQ(gBlocks.load(), block) << "never ahead of the clock";
  }
  EXPECT_EQ(null.longestLatenessSeconds(), 0.0) << "every block came on time";
  clock.advance(std::chrono::milliseconds(200));
  EXPECT_TRUE(waitForBlocks(gBlocks, 30)) << "the 20 blocks due during the stall are caught up";
  // The first of them was due 10 ms into the stall.
  EXPECT_DOUBLE_EQ(null.longestLatenessSeconds(), 0.19);
  EXPECT_EQ(gBlocks.load(), 30) << "and none ahead of the clock";
  clock.release();
  stream->stop();
  EXPECT_EQ(null.step(1), 0) << "a paced device cannot be stepped";
  null.resetLongestLateness();
  EXPECT_EQ(null.longestLatenessSeconds(), 0.0);
}

// A block held up is one a sound card would have dropped; the paced device keeps the longest
// such lateness, so that a test can tell a starved machine from a wrong sound.
TEST(NullAudioBackendTest, PacedDeviceKeepsItsLongestLateness) {
  auto& null = platform::NullAudioBackend::instance();
  static TestClock* heldClock = nullptr;
  static std::atomic<int> calls{0};
  TestClock clock;
  heldClock = &clock;
  calls = 0;
  platform::NullAudioDeviceConfig c;
  c.paced = true;
  c.clock = &clock;
  null.configure({c});
  platform::AudioStreamRequest r = request(441);
  r.proc = [](platform::AudioBufferList const*, platform::AudioBufferList*, int, void*) {
    if (calls.fetch_add(1) == 3) heldClock->advance(std::chrono::milliseconds(200));  // a callback of 200 ms
  };
  auto stream = null.open(r);
  ASSERT_TRUE(stream);
  ReleasedAtTheEnd released{clock};
  null.resetLongestLateness();
  ASSERT_TRUE(stream->start());
  ASSERT_TRUE(clock.awaitSleeper());
  clock.advance(std::chrono::milliseconds(40));
  // Four blocks, the fourth held until 240 ms, then the twenty due by then.
  EXPECT_TRUE(waitForBlocks(calls, 24));
  // The block after the held one was due 10 ms into the 200 ms.
  EXPECT_DOUBLE_EQ(null.longestLatenessSeconds(), 0.19);
  clock.release();
  stream.reset();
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
