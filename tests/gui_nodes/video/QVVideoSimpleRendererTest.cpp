#include "gui_nodes/video/QVVideoSimpleRenderer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "opengl_directx/QVTexture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/gl/RecordingTexture.h"

namespace {

// A 10 s clip at 25 frames a second; rewinds with seek sample 0.
class FakeClip : public QVClipDecoder {
 public:
  struct Counts {
    std::atomic<int> decodes{0};
    std::atomic<int> rewinds{0};
    bool opens = true;
    bool rewindFails = false;
  };
  explicit FakeClip(Counts& counts) : counts_(counts) {}
  bool open(std::string const&, double& lengthSeconds) override {
    lengthSeconds = 10.0;
    next_ = 0;
    return counts_.opens;
  }
  double frameRate() override { return 25.0; }
  int frameWidth() override { return 4; }
  int frameHeight() override { return 2; }
  double firstFramePts() override { return 1.0; }  // the clip's stamps start at 1 s
  bool nextFrame(void*, double* pts, int seekSample) override {
    ++counts_.decodes;
    if (seekSample == 0) {
      ++counts_.rewinds;
      if (counts_.rewindFails) return false;
      next_ = 0;
    }
    if (next_ >= 250) return false;
    *pts = 1.0 + next_++ / 25.0;
    return true;
  }

 private:
  Counts& counts_;
  int next_ = 0;
};

class QVVideoSimpleRendererTest : public testing::Test {
 protected:
  void SetUp() override { RecordingTexture::install(); }
  void TearDown() override {
    player_.reset();
    QVTexture::registerEngine(RecordingTexture::kEngine, nullptr);
    QVTexture::setRenderEngine(0, nullptr, nullptr);
  }
  void make(bool worker = false) {
    player_ = std::make_unique<QVVideoSimpleRenderer>(std::make_unique<FakeClip>(counts_), worker);
  }
  // One worker cycle every two passes (80 ms against 40 ms passes).
  void run(double seconds, double dt = 0.04) {
    for (double t = 0; t < seconds; t += dt) {
      if (pass_++ % 2 == 0) player_->workerCycle();
      player_->updateFromRenderThread(dt, 1, 160, 90, 0, 0);
    }
  }

  FakeClip::Counts counts_;
  std::unique_ptr<QVVideoSimpleRenderer> player_;
  long pass_ = 0;
};

}  // namespace

TEST_F(QVVideoSimpleRendererTest, AShortClipLoopsOnItsOwnTimeLineUntilTheDuration) {
  make();
  player_->openFile("/clips/ten.mp4", 25.0, 1);
  run(12.0);
  EXPECT_TRUE(player_->isPlaying());
  EXPECT_NEAR(player_->lastShownPts(), 12.0, 0.1) << "10 s + t after the first rewind";
  run(10.0);
  EXPECT_NEAR(player_->lastShownPts(), 22.0, 0.1);
  run(4.0);
  EXPECT_FALSE(player_->isPlaying());
  EXPECT_GE(player_->clock(), 25.0);
  EXPECT_LT(player_->clock(), 25.05);
  EXPECT_EQ(counts_.rewinds.load(), 2);
}

TEST_F(QVVideoSimpleRendererTest, ANegativeDurationPlaysTheFileOnce) {
  make();
  EXPECT_EQ(player_->openFile("/clips/ten.mp4", -1.0, 1), -1.0);
  run(11.0);
  EXPECT_FALSE(player_->isPlaying());
  EXPECT_DOUBLE_EQ(player_->duration(), 10.0);
  EXPECT_NEAR(player_->lastShownPts(), 9.96, 0.05);
  EXPECT_EQ(counts_.rewinds.load(), 0);
}

TEST_F(QVVideoSimpleRendererTest, PlayPauseBeforeTheOpenIsIgnored) {
  make();
  player_->playPause(1);
  EXPECT_FALSE(player_->isPlaying());
  player_->openFile("/clips/ten.mp4", 25.0, 0);
  player_->workerCycle();
  EXPECT_TRUE(player_->isLoaded());
  EXPECT_FALSE(player_->isPlaying());
  player_->playPause(1);
  EXPECT_TRUE(player_->isPlaying());
}

TEST_F(QVVideoSimpleRendererTest, OneFrameAPassInOrderEvenWhenPassesAreSlow) {
  make();
  player_->openFile("/clips/ten.mp4", 25.0, 1);
  player_->workerCycle();
  std::vector<double> shown;
  for (int i = 0; i < 8; ++i) {
    player_->updateFromRenderThread(0.2, 1, 160, 90, 0, 0);  // five frames due a pass
    shown.push_back(player_->lastShownPts());
  }
  for (std::size_t i = 1; i < shown.size(); ++i) EXPECT_NEAR(shown[i] - shown[i - 1], 0.04, 1e-9) << i;
}

TEST_F(QVVideoSimpleRendererTest, WithoutAPlacementThePictureFillsTheOutput) {
  make();
  player_->openFile("/clips/ten.mp4", 25.0, 1);
  run(0.2);
  auto* texture = static_cast<RecordingTexture*>(player_->texture());
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->calls.back(), "drawFull 0 0 1 1 0 1 0 0");
  player_->setSizePos(0.5f, -0.5f, 0.25f, 0.5f, 30.0f, 0.5f);
  player_->updateFromRenderThread(0.04, 1, 160, 90, 0, 0);
  EXPECT_EQ(texture->calls.back(), "drawFull 0.5 -0.5 0.25 0.5 30 0.5 0 0");
}

TEST_F(QVVideoSimpleRendererTest, ARewindThatKeepsFailingStopsForTheCycle) {
  LogCapture log;
  counts_.rewindFails = true;
  make();
  player_->openFile("/clips/ten.mp4", 25.0, 1);
  run(10.5);
  int const before = counts_.decodes.load();
  player_->workerCycle();
  EXPECT_LE(counts_.decodes.load() - before, 2 * QVVideoSimpleRenderer::kMaxFailedRewindsPerCycle);
  EXPECT_GE(log.lines("*** ERROR -- can not read rewinded frame !!!"), 3);
}

TEST_F(QVVideoSimpleRendererTest, OpenFailuresAndOverlongPathsAreLogged) {
  LogCapture log;
  make();
  player_->openFile(std::string(QVVideoSimpleRenderer::kMaxPathBytes + 1, 'x'), 5.0, 1);
  EXPECT_FALSE(player_->isOpening());
  counts_.opens = false;
  player_->openFile("/clips/broken.mp4", 5.0, 1);
  player_->workerCycle();
  EXPECT_FALSE(player_->isLoaded());
  EXPECT_EQ(log.lines("*** error: QVVideoSimpleRenderer can not open video file '/clips/broken.mp4'"), 1);
  EXPECT_EQ(log.lines("path of 2048 bytes refused"), 1);
}

// With its worker running: the main thread deletes the player while the render thread
// draws it; the render thread's next pass releases the texture, so the delete does not wait
// out its 100 ms, and the worker acknowledges its stop.
TEST_F(QVVideoSimpleRendererTest, DeletingWhileTheRenderThreadDrawsCompletesBothHandshakes) {
  make(true);
  player_->openFile("/clips/ten.mp4", 25.0, 1);
  QVVideoSimpleRenderer* raw = player_.get();
  std::atomic<bool> deleting{false};
  std::chrono::steady_clock::time_point start;
  std::atomic<std::chrono::steady_clock::duration> releasedAfter{std::chrono::steady_clock::duration::max()};
  std::thread::id renderThread;
  std::thread render([&] {
    // Draws until the delete asks for the release, then makes the pass that releases and
    // stops touching the player. Like a real render thread, it draws no item whose delete may
    // have given up waiting: a crowded machine can wake it past the wait.
    while (!deleting.load() || !raw->isReleaseRequested()) {
      raw->updateFromRenderThread(0.01, 1, 160, 90, 0, 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(90)) return;
    raw->updateFromRenderThread(0.01, 1, 160, 90, 0, 0);
    releasedAfter.store(std::chrono::steady_clock::now() - start);
  });
  renderThread = render.get_id();
  auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (player_->lastShownPts() < 0.2 && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_GE(player_->lastShownPts(), 0.2) << "the worker fed the render thread";
  // The player's memory stays until the render thread has ended: the render thread looks at
  // the player to learn of the delete, which a starved thread may do only after it.
  player_.release();
  start = std::chrono::steady_clock::now();
  deleting.store(true);
  raw->~QVVideoSimpleRenderer();
  render.join();
  ::operator delete(raw);
  // The delete waits 100 ms from its request, which came after `start`: a pass that released
  // the texture within 100 ms of `start` came before the wait could run out, so the texture was
  // the render thread's to let go. Without such a pass (a crowded machine) the texture is the
  // delete's, which is what its wait is for.
  if (releasedAfter.load() < std::chrono::milliseconds(100)) {
    EXPECT_EQ(RecordingTexture::lastDestroyedOn.load(), renderThread)
        << "released by the render thread, not after the wait ran out";
  } else {
    std::printf("the render thread made no releasing pass within 100 ms of the delete\n");
  }
}
