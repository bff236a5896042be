/*
 * Tests the renderer that shows a deck's video, with a fake deck for the position and a fake
 * decoder for the frames. A worker cycle compares the position with the frames held in the ring
 * and decodes or seeks; a video pass then uploads the frame nearest to the position. Calling both
 * by hand, as the fixture's at does, makes decode counts and seek positions exact. Only the
 * handshake test starts the real worker thread, which is why the shared counters are locked.
 */
#include "gui_nodes/video/QVVideoSourceRenderer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "dsp/mixer/QVAudioSignalSource.h"
#include "gui_nodes/video/QVVideoFrameDecoder.h"
#include "opengl_directx/QVTexture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Sanitizers.h"
#include "tests/support/gl/RecordingTexture.h"

namespace {

// The decoder counts seek positions at this rate while the deck reports 44100 a second, so a
// mixed-up unit would show in the expected seeks: 31 s is 1488000 here and 1367100 on the deck.
constexpr int kRate = 48000;
constexpr double kFps = 25.0;
constexpr double kShownWithin = QVVideoSourceRenderer::kShownWithinSeconds;

// Frames at 25 per second from the start or from a seek position; each picture's first four
// bytes hold its frame number. Called from the worker in the threaded tests.
class FakeDecoder : public QVVideoFrameDecoder {
 public:
  // Lives in the fixture because the renderer owns the decoder and destroys it; the tests read
  // this state afterwards too. The mutex guards seeks and decodes. Settings such as fail, fps and
  // the frame size are plain members, so set them while no worker is running.
  struct Shared {
    std::mutex mutex;
    std::vector<int> seeks;
    int decodes = 0;
    bool fail = false;
    bool cdg = false;
    double fps = 0.0;  // what the decoder reports; 0: cannot tell
    int width = 32;
    int height = 18;
    std::atomic<uint32_t> handshake{0};
    std::atomic<bool> rendererGone{false};
    SeekCallback seekCallback = nullptr;
    void* seekUser = nullptr;
  };
  explicit FakeDecoder(Shared& shared) : s_(shared) {}

  std::atomic<uint32_t>& handshake() override { return s_.handshake; }
  void setRendererGone() override { s_.rendererGone.store(true); }
  int sampleRate() override { return kRate; }
  int frameWidth() override { return s_.width; }
  int frameHeight() override { return s_.height; }
  double firstFramePts() override { return 0.0; }
  double frameRate() override { return s_.fps; }
  bool isCDG() override { return s_.cdg; }
  bool nextFrame(void* picture, double* pts, int seekSample) override {
    std::lock_guard<std::mutex> lock(s_.mutex);
    ++s_.decodes;
    if (seekSample >= 0) {
      s_.seeks.push_back(seekSample);
      // Rounds up to the first frame at or after the sample: a seek to 30.9 s is sample 1483200,
      // which gives 772.5 and so frame 773 at 30.92 s.
      next_ = static_cast<int>(std::ceil(seekSample * kFps / kRate));
    }
    // Failing comes after the counting, so decodes counts attempts, not pictures.
    if (s_.fail) return false;
    int const frame = next_++;
    std::memcpy(picture, &frame, sizeof frame);
    *pts = frame / kFps;
    return true;
  }
  void setSeekAnnouncement(SeekCallback callback, void* user) override {
    s_.seekCallback = callback;
    s_.seekUser = user;
  }

 private:
  Shared& s_;
  int next_ = 0;
};

class FakeDeck : public QVAudioSignalSource {
 public:
  void GetSamples(float*, int) override {}
  void GetSamplesShort(short*, int) override {}
  float GetCurrentBPM() override { return 0; }
  // Rounded, not cut off, so that a product falling just below a whole number does not lose a
  // sample.
  int GetCurrentPos() override { return static_cast<int>(std::lround(seconds.load() * 44100.0)); }
  int GetLength() override { return static_cast<int>(std::lround(lengthSeconds * 44100.0)); }
  void BeforeGetSamples(int) override {}
  // Atomic because a running worker may ask for the position while the test thread sets it.
  std::atomic<double> seconds{0.0};
  double lengthSeconds = 600.0;
};

class QVVideoSourceRendererTest : public testing::Test {
 protected:
  void SetUp() override { RecordingTexture::install(); }
  void TearDown() override {
    // The renderer goes first, while the engine its textures came from is still registered.
    renderer_.reset();
    QVTexture::registerEngine(RecordingTexture::kEngine, nullptr);
    QVTexture::setRenderEngine(0, nullptr, nullptr);
  }

  void make(int id = 0) {
    renderer_ = std::make_unique<QVVideoSourceRenderer>(id, 1, &deck_, std::make_unique<FakeDecoder>(decoder_),
                                                        nullptr);
    // Playback without a thread: nothing is decoded until a test calls workerCycle.
    renderer_->startPlaybackWithoutWorker();
  }
  // The deck at `seconds`, one worker cycle, one video pass.
  void at(double seconds) {
    // The order matters: the cycle must see the new position, and the pass can show only what the
    // cycle has decoded.
    deck_.seconds = seconds;
    renderer_->workerCycle();
    renderer_->renderToTexture();
  }
  int decodes() {
    std::lock_guard<std::mutex> lock(decoder_.mutex);
    return decoder_.decodes;
  }
  std::vector<int> seeks() {
    std::lock_guard<std::mutex> lock(decoder_.mutex);
    return decoder_.seeks;
  }

  // Declared before the renderer, so that the state and the deck outlive it on destruction.
  FakeDecoder::Shared decoder_;
  FakeDeck deck_;
  std::unique_ptr<QVVideoSourceRenderer> renderer_;
};

}  // namespace

TEST_F(QVVideoSourceRendererTest, ThePictureFollowsTheDecksPositionFromFramesDecodedAhead) {
  make();
  // Frames are 0.04 s apart, so the first to reach 0.25 s is number 7 at 0.28 s, the eighth
  // decoded.
  at(0.0);
  // One frame, then more until a quarter second (half the look-ahead) is buffered.
  EXPECT_EQ(decodes(), 8);
  EXPECT_DOUBLE_EQ(renderer_->lastShownPts(), 0.0);
  ASSERT_NE(renderer_->frameTexture(), nullptr);
  EXPECT_EQ(renderer_->frameTexture()->tag, QVVideoSourceRenderer::kTextureTag);
  EXPECT_EQ(renderer_->effectTexture()->tag, QVVideoSourceRenderer::kRenderTargetTag);
  EXPECT_EQ(renderer_->frameTexture()->getWidth(), 32);
  EXPECT_EQ(renderer_->effectTexture()->getHeight(), 18);

  // 0.20 is 0.01 s away and 0.24 is 0.03 s away, so the earlier frame wins.
  at(0.21);
  EXPECT_DOUBLE_EQ(renderer_->lastShownPts(), 0.2);
  for (double t = 0.25; t < 3.0; t += 0.04) at(t);
  // The last position in the loop is 2.97. The tolerance is half a frame, 0.02 s, and a little for
  // rounding.
  EXPECT_NEAR(renderer_->lastShownPts(), 2.96, 0.021);
  EXPECT_TRUE(seeks().empty()) << "playing on needs no seek";
}

TEST_F(QVVideoSourceRendererTest, AJumpAwaySeeksTheDecoderJustBeforeOrOneSecondBefore) {
  struct Case {
    char const* name;
    double from;
    double to;
    int seek;
  };
  // Forward, the seek lands a tenth of a second before the target: 1488000 - 4800 = 1483200.
  // Backward, it lands a full second before: 240000 - 48000 = 192000. For 0.05 s that second would
  // reach below zero, so the seek goes to 0.
  Case const cases[] = {
      {"forward 30 s", 1.0, 31.0, 31 * kRate - kRate / 10},
      {"backward", 10.0, 5.0, 5 * kRate - kRate},
      {"near the start", 10.0, 0.05, 0},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    decoder_.seeks.clear();
    make();
    for (double t = c.from - 0.5; t <= c.from; t += 0.1) at(std::max(t, 0.0));
    // Starting at 9.5 s can itself cause a seek, so the list is emptied again and holds only what
    // the jump adds.
    decoder_.seeks.clear();
    double const shown = renderer_->lastShownPts();

    deck_.seconds = c.to;
    // A pass before any cycle: the old picture has to stay until the worker has decoded something
    // near the new position.
    renderer_->renderToTexture();
    EXPECT_DOUBLE_EQ(renderer_->lastShownPts(), shown) << "nothing within a second to show yet";
    renderer_->workerCycle();
    EXPECT_EQ(seeks(), std::vector<int>{c.seek});
    renderer_->renderToTexture();
    EXPECT_NEAR(renderer_->lastShownPts(), c.to, 1.0);
    EXPECT_TRUE(renderer_->ring().hasFrameWithin(c.to, 0.3));
    EXPECT_FALSE(renderer_->ring().hasFrameWithin(c.from, 0.3)) << "the ring was cleared";
  }
}

TEST_F(QVVideoSourceRendererTest, ACDGPictureStaysUntilTheDecoderAnnouncesItsSeek) {
  decoder_.cdg = true;
  make();
  at(0.0);
  int const before = decodes();
  deck_.seconds = 60.0;
  renderer_->renderToTexture();
  // Of the frames held, the last one is nearest to 60 s, hence 0.08.
  EXPECT_DOUBLE_EQ(renderer_->lastShownPts(), 0.08) << "a far CD+G frame is still shown";
  renderer_->workerCycle();
  EXPECT_TRUE(seeks().empty());
  EXPECT_GT(decodes(), before) << "decodes on from where it was";

  ASSERT_NE(decoder_.seekCallback, nullptr);
  // Stands in for the decoder announcing its seek. Only now does the worker seek, to one second
  // before the announced 60 s.
  decoder_.seekCallback(decoder_.seekUser, 60.0f, 0);
  at(60.0);
  EXPECT_EQ(seeks(), std::vector<int>{59 * kRate});
  EXPECT_NEAR(renderer_->lastShownPts(), 60.0, 1.0);
}

// After the first step only worker cycles run, so the decode count alone tells whether the
// look-ahead found its frame.
TEST_F(QVVideoSourceRendererTest, TheLookAheadWrapsNearTheEnd) {
  deck_.lengthSeconds = 10.0;
  make();
  at(0.0);  // frames 0 ... 0.28
  int const before = decodes();
  deck_.seconds = 9.75;  // 9.75 + 0.5 wraps to 0.25, which is buffered
  renderer_->workerCycle();
  EXPECT_EQ(decodes(), before);
  deck_.seconds = 9.4;  // 9.9 does not wrap and is not buffered
  renderer_->workerCycle();
  EXPECT_GT(decodes(), before);
}

TEST_F(QVVideoSourceRendererTest, FramesFarFromThePositionAreNotShown) {
  make();
  at(0.0);
  struct Case {
    bool cdg;
    double position;
    bool shown;
  };
  // The ring holds 0 ... 0.28; the pass looks for the frame nearest to the position.
  Case const cases[] = {{false, 1.2, true}, {false, 1.3, false}, {true, 100.0, true}, {true, 3600.5, false}};
  for (Case const& c : cases) {
    decoder_.cdg = c.cdg;
    // Drops the old renderer before the next is built, so each case starts with nothing shown and
    // lastShownPts below zero.
    renderer_ = nullptr;
    make();
    deck_.seconds = 0.0;
    renderer_->workerCycle();
    // The deck moves without another cycle, so the ring still holds only the first frames. From
    // 0.28 s, 1.2 is 0.92 s away and 1.3 is 1.02 s away, on either side of the one-second limit;
    // for CD+G the limit is an hour.
    deck_.seconds = c.position;
    renderer_->renderToTexture();
    EXPECT_EQ(renderer_->lastShownPts() >= 0.0, c.shown) << c.position << (c.cdg ? " cdg" : "");
  }
}

TEST_F(QVVideoSourceRendererTest, ACycleGivesUpAfter64Attempts) {
  decoder_.fail = true;
  make();
  deck_.seconds = 0.0;
  renderer_->workerCycle();
  EXPECT_EQ(decodes(), 64);
  renderer_->workerCycle();
  // The limit holds for one cycle only; the next one tries another 64 times.
  EXPECT_EQ(decodes(), 128);
}

TEST_F(QVVideoSourceRendererTest, APendingOpenOrCloseHoldsTheWorkerAndThePassActsInOrder) {
  make();
  // Undoes the start made by make, so that the opening handshake has something to start.
  renderer_->stopPlayback();
  // While a handshake is pending the worker must not decode. The next pass acts on it and sets it
  // back to 0.
  decoder_.handshake = QVVideoFrameDecoder::kOpened;
  renderer_->workerCycle();
  EXPECT_EQ(decodes(), 0);
  renderer_->renderToTexture();  // starts the worker thread
  EXPECT_TRUE(renderer_->isPlaying());
  EXPECT_EQ(decoder_.handshake.load(), 0u);
  // One deadline serves both waiting loops, so a worker that never delivers fails the test instead
  // of hanging it.
  auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (decodes() == 0 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_GT(decodes(), 0) << "the worker decodes on its own";
  while (renderer_->lastShownPts() < 0.0 && std::chrono::steady_clock::now() < end) {
    renderer_->renderToTexture();  // this thread stands in for the render thread
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

  decoder_.handshake = QVVideoFrameDecoder::kClosed;
  renderer_->renderToTexture();
  EXPECT_FALSE(renderer_->isPlaying());
  EXPECT_EQ(decoder_.handshake.load(), 0u);
  EXPECT_EQ(renderer_->ring().count(), 0) << "the frames are freed once the worker is gone";
  EXPECT_NE(renderer_->frameTexture(), nullptr) << "the last picture stays";

  renderer_.reset();
  // The decoder was destroyed along with the renderer; the flag can still be read because it lies
  // in the fixture's shared state.
  EXPECT_TRUE(decoder_.rendererGone.load());
}

TEST_F(QVVideoSourceRendererTest, EntriesWithoutMemoryAreNeverDecodedInto) {
  // The sanitizers' allocators report a request this large instead of refusing it.
  if (sanitizers::kActive) GTEST_SKIP() << "allocation failure is not reproducible under a sanitizer";
  LogCapture log;
  decoder_.width = 1 << 20;
  decoder_.height = 1 << 20;  // 4 TiB a frame
  make();
  EXPECT_EQ(log.lines("CRITICAL ERROR -- can not allocate memory for the video frames !!!"), 1);
  // A cycle must not reach nextFrame without a buffer, since the decoder writes through the
  // pointer it is given.
  renderer_->workerCycle();
  EXPECT_EQ(decodes(), 0);
}

TEST(QVVideoSourceRendererNoDecoderTest, IsLoggedAndShowsNothing) {
  LogCapture log;
  QVVideoSourceRenderer renderer(0, 1, nullptr, nullptr, nullptr);
  EXPECT_EQ(log.lines("QVVideoSourceRenderer -- ERROR -- can not get codec object"), 1);
  EXPECT_EQ(renderer.videoWidth(), -1);
  renderer.renderToTexture();
  renderer.workerCycle();
  EXPECT_EQ(renderer.frameTexture(), nullptr);
  // Start from values that differ from the expected ones, so the checks prove that both were
  // written.
  double pos = 1, len = 1;
  renderer.positionAndLength(pos, len);
  EXPECT_EQ(pos, 0.0);
  EXPECT_EQ(len, -1.0);
}

TEST(QVVideoSourceRendererRingSizeTest, SpansWhatADeckShowsWithinTheByteBudget) {
  constexpr std::size_t kSmall = 32 * 18 * 4;
  constexpr std::size_t k1080p = 1920 * 1080 * 4;
  struct Case {
    int id;
    std::size_t bytes;
    double fps;
    int entries;
  };
  // At 25 frames a second 1.5 s is 37.5 frames, rounded up to 38, and two spare make 40; at 60 it
  // is 90 and two. The smallest of this number, the most for the id (128 for 0 and 1, 20 for 2)
  // and what fits the bytes wins. A 1080p frame has 8294400 bytes, so 32 fit into 256 MiB.
  Case const cases[] = {
      {0, kSmall, 0.0, 128},  // rate unknown: the most a deck holds
      {1, kSmall, 0.0, 128},
      {2, kSmall, 0.0, 20},
      {0, kSmall, 25.0, 40},  // 1.5 s at 25 frames a second and two spare
      {0, kSmall, 60.0, 92},
      {2, kSmall, 25.0, 20},
      {0, 720 * 576 * 4, 25.0, 40},
      {0, k1080p, 25.0, 32},  // the budget: 253 MiB
      {0, k1080p, 0.0, 32},
      {0, 3840 * 2160 * 4, 30.0, 8},
      {0, std::size_t{1} << 40, 25.0, 2},  // never fewer than the frame due and the next
  };
  for (Case const& c : cases)
    EXPECT_EQ(QVVideoSourceRenderer::ringSizeFor(c.id, c.bytes, c.fps), c.entries)
        << c.id << " " << c.bytes << " " << c.fps;
  EXPECT_LE(QVVideoSourceRenderer::ringSizeFor(0, k1080p, 60.0) * k1080p, std::size_t{256} << 20);
}

// A deck played on, scratched back within the second a picture may trail, and jumped back
// farther: with the full ring, with as many frames as a 1080p ring holds, and with a ring
// shorter than the look-ahead, the picture shown is the frame at the position (25 frames a
// second: within half a frame), and only the long jump seeks.
TEST_F(QVVideoSourceRendererTest, ARingWithinItsBudgetServesPlayScratchAndSeekAsTheFullOne) {
  constexpr std::size_t kFrameBytes = 32 * 18 * 4;
  struct Case {
    char const* name;
    std::size_t budget;
    int entries;
    bool scratchShowsTheFrameDue;  // false: the frame nearest within a second
  };
  Case const cases[] = {
      {"unbounded", std::size_t{1} << 40, 40, true},
      {"as at 1080p", 32 * kFrameBytes, 32, true},
      {"shorter than the look-ahead", 4 * kFrameBytes, 4, false},
  };
  // The rate has to be reported for the ring to come out at 40 entries; with an unknown rate it
  // would have 128.
  decoder_.fps = kFps;
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    // The shared state carries over from case to case, so the last case's seek has to go.
    decoder_.seeks.clear();
    renderer_ = std::make_unique<QVVideoSourceRenderer>(0, 1, &deck_, std::make_unique<FakeDecoder>(decoder_), nullptr);
    // The budget is set before playback starts, so the ring counted just below already has its
    // size.
    renderer_->setRingBudgetBytes(c.budget);
    renderer_->startPlaybackWithoutWorker();
    EXPECT_EQ(renderer_->ring().count(), c.entries);
    EXPECT_EQ(renderer_->ring().allocatedBytes(), c.entries * kFrameBytes);

    for (int step = 0; step <= 75; ++step) {
      at(step * 0.04);
      ASSERT_NEAR(renderer_->lastShownPts(), step * 0.04, 0.021) << step;
    }
    // 2.28 and 2.32 are equally near to 2.3, and the tolerance admits either.
    at(2.3);  // 0.7 s back
    if (c.scratchShowsTheFrameDue) EXPECT_NEAR(renderer_->lastShownPts(), 2.3, 0.021);
    else EXPECT_NEAR(renderer_->lastShownPts(), 2.3, kShownWithin);
    EXPECT_TRUE(seeks().empty());

    at(0.5);  // farther than a second from anything held
    EXPECT_EQ(seeks(), std::vector<int>{0}) << "one second before, at the start";
    // 0.5 s is run a second time here: the step above checks the seek, and this loop checks the
    // picture from there on.
    for (double t = 0.5; t < 1.1; t += 0.04) {
      at(t);
      ASSERT_NEAR(renderer_->lastShownPts(), t, 0.021) << t;
    }
  }
}
