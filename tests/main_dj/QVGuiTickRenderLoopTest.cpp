// The tick in the main frame's real render loop, over the real engine playing on the null
// device: a track loaded on deck A reaches the skin through the deck's status codes, and a
// database held by another thread does not hold up the frames.
#include <gtest/gtest.h>
#include <wx/utils.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <thread>
#include <vector>

#include "common/AppFolders.h"
#include "database/QVDatabase.h"
#include "dsp/deck/CSoundSource.h"
#include "gui_nodes/QVNodeManager.h"
#include "gui_nodes/QVNodeSliderKnob.h"
#include "gui_nodes/QVNodeText.h"
#include "gui_nodes/video/QVVideoWindow.h"
#include "main_dj/QVAppGlobals.h"
#include "main_dj/QVAudioEngine.h"
#include "main_dj/QVDisplayUpdates.h"
#include "main_dj/QVGuiTick.h"
#include "main_dj/QVMainFrame.h"
#include "main_dj/QVNotifications.h"
#include "main_dj/QVSkinControls.h"
#include "opengl_directx/QVCanvasRenderLoop.h"
#include "soundio/QVAudioMultiOutput.h"
#include "tests/gui/PumpUntil.h"
#include "tests/gui/WxAppScope.h"
#include "tests/soundio/NullDeviceFixture.h"
#include "tests/support/DeckProbe.h"
#include "tests/support/EngineSounds.h"
#include "tests/support/SanitizerSlowdown.h"
#include "tests/support/TempDir.h"

namespace {

using namespace enginesounds;

// The frames' times, taken by a callback around the tick.
std::atomic<long> framesSeen{0};
std::atomic<int64_t> lastFrameNs{0};
std::atomic<int64_t> longestGapNs{0};
// The longest gap less the time the render thread stood ready to run while the machine's other
// work had the processors: what is left is the time it spent in its own work and waits.
std::atomic<int64_t> longestOwnGapNs{0};
std::atomic<int64_t> lastRunQueueNs{0};

int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The kernel's count of the time this thread was ready but waited for a processor.
int64_t runQueueNs() {
  long long onProcessor = 0;
  long long waiting = 0;
  if (std::FILE* f = std::fopen("/proc/thread-self/schedstat", "r")) {
    if (std::fscanf(f, "%lld %lld", &onProcessor, &waiting) != 2) waiting = 0;
    std::fclose(f);
  }
  return waiting;
}

void timedTick(double dt) {
  int64_t const now = nowNs();
  int64_t const queued = runQueueNs();
  int64_t const last = lastFrameNs.exchange(now);
  int64_t const lastQueued = lastRunQueueNs.exchange(queued);
  if (last != 0) {
    longestGapNs.store(std::max(longestGapNs.load(), now - last));
    longestOwnGapNs.store(std::max(longestOwnGapNs.load(), now - last - (queued - lastQueued)));
  }
  framesSeen.fetch_add(1);
  updatingGUICallback(dt);
}

class QVGuiTickRenderLoopTest : public NullDeviceFixture {
 protected:
  void SetUp() override {
    if (!app_.started()) GTEST_SKIP() << "no X server (run under xvfb-run)";
    auto device = stepped(44100, 256);
    device.paced = true;
    useDevices({device});
    engine_ = std::make_unique<QVAudioEngine>(QVString::fromUtf8(dir_.path().string()), nullptr);
    testing::internal::CaptureStdout();
    engine_->output().updateAudioDevices(0, -1, 256, nullptr, 0);
    testing::internal::GetCapturedStdout();
    ASSERT_NE(engine_->output().device(), nullptr);
    theAudioEngine = engine_.get();
    guiTickState().reset();
    resetControllerNotifications();
    resetTrackInfoPanel();
    setNotificationFanOut([this](char const* name, int deck, int value, double, char const*) {
      std::lock_guard<std::mutex> lock(codesLock_);
      if (std::string(name) == "justLoaded" && deck == 0) codes_.insert(value);  // render thread
    });
    manager_.initializeAllNodes();
    frame_ = new QVMainFrame(manager_, "tick", wxSize(320, 240));
    frame_->Show();
    video_ = new QVVideoWindow(frame_, "video", [] {});
    video_->Show();
    MainFrame = frame_;
    framesSeen = 0;
    lastFrameNs = 0;
    longestGapNs = 0;
    frame_->setFrameCallback(timedTick);
    frame_->createAndStartRenderingSystem(video_->videoCanvas(), video_);
    ASSERT_TRUE(pumpUntil([] { return framesSeen.load() > 5; }, 5));
  }
  void TearDown() override {
    if (frame_ != nullptr) {
      frame_->setCloseCallback([](QVMainFrame*) {});
      frame_->internalOnClose();
      MainFrame = nullptr;
      for (int i = 0; i < 20; ++i) wxYield();
    }
    setNotificationFanOut(nullptr);
    theAudioEngine = nullptr;
    engine_.reset();
    NullDeviceFixture::TearDown();
  }
  std::string text(char const* action, int deck = 0) {
    return skinControlAs<QVNodeText>(GetActionIndex(action), deck)->getCaption().toStdString();
  }
  bool codeSeen(int code) {
    std::lock_guard<std::mutex> lock(codesLock_);
    return codes_.count(code) != 0;
  }

  WxAppScope app_;
  TempDir dir_;
  std::unique_ptr<QVAudioEngine> engine_;
  QVNodeManager manager_;
  QVMainFrame* frame_ = nullptr;
  QVVideoWindow* video_ = nullptr;
  std::mutex codesLock_;
  std::set<int> codes_;
};

}  // namespace

TEST_F(QVGuiTickRenderLoopTest, ATrackOnDeckAFillsItsTextsOverviewAndTimesAndStopsAtItsEnd) {
  std::string const path = dir_.file("Some Artist - Some Title.wav");
  int const beat = beatFrames(120);
  ASSERT_TRUE(writeWav(path, 12 * kRate, [beat](int f) { return clickTrack(f, beat, 0.5f); }));
  CSoundSource& deck = engine_->deck(0);
  QVCodecBase::OpenStruct request;
  request.path = QVString::fromUtf8(path);
  TQVDatabaseTrack record;
  record.tags[static_cast<int>(TagFieldTypes::arti)] = "Some Artist";
  record.tags[static_cast<int>(TagFieldTypes::titl)] = "Some Title";
  ASSERT_EQ(deck.OpenFileName(&request, &record), 1);

  auto* pos = skinControlAs<QVNodeSliderKnob>(GetActionIndex("deck_pos"), 0);
  ASSERT_TRUE(pumpUntil([&] { return DeckProbe(deck).analysisDone() != 0 && DeckProbe(deck).statusCode() == 0 && codeSeen(32); },
                        20))
      << "analysis " << DeckProbe(deck).analysisDone() << " status " << DeckProbe(deck).statusCode() << " codes "
      << [&] {
           std::string all;
           std::lock_guard<std::mutex> lock(codesLock_);
           for (int c : codes_) all += std::to_string(c) + " ";
           return all;
         }() << " frames " << framesSeen.load();
  ASSERT_TRUE(pumpUntil([&] { return !pos->overview.empty(); }, 5));
  // The deck may replace "opened" by its analysis before a frame takes it; the texts come
  // either way.
  EXPECT_EQ(text("deck_songname"), "Some Artist - Some Title");
  EXPECT_EQ(pos->max, 12 * kRate / 100);
  EXPECT_GE(int(pos->overview.size()), 12 * kRate / 100 - 1);
  EXPECT_EQ(text("deck_remained"), "00:12.0");
  EXPECT_EQ(text("deck_elapsed"), "00:00.0");

  // Played from 10.5 s, it reaches its end within two seconds.
  deck.SetPositionAsync(10.5 * kRate);
  deck.PlayPause(1);
  ASSERT_TRUE(pumpUntil([&] { return text("deck_elapsed") >= "00:11.0"; }, 5))
      << text("deck_elapsed") << " at " << deck.GetCurrentPos() << " playing " << DeckProbe(deck).state().transport.playing;
  // At its end the deck returns to its cue and stands there.
  ASSERT_TRUE(pumpUntil([&] { return DeckProbe(deck).state().transport.playing == 0; }, 6)) << deck.GetCurrentPos();
  EXPECT_LT(deck.GetCurrentPos(), deck.GetLength() - 43);
}

TEST_F(QVGuiTickRenderLoopTest, FramesKeepComingWhileAnotherThreadHoldsTheDatabaseForTwoSeconds) {
  // Runs as an entry of its own, on an X server of its own, so that the frames it counts are its
  // window's alone.
  if (std::getenv("VELMORANT_RUN_ALONE") == nullptr) {
    GTEST_SKIP() << "times frame gaps: runs alone as QVGuiTickRenderLoopTest.FrameGapsRunAlone";
  }
  QVDatabase& database = *QVDatabase::getInstance();
  // Scaled to the build (two seconds in a plain one), so that a sanitizer's stalls below stay
  // well inside it.
  auto const hold = std::chrono::milliseconds(testsupport::scaledWaitMs(2000));
  std::atomic<bool> holding{false};
  std::thread holder([&] {
    database.mergeOrAdd("/held/for/two/seconds.wav", [&](TQVDatabaseTrack&, bool) {
      holding = true;
      std::this_thread::sleep_for(hold);
    });
  });
  while (!holding.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // What the tick hands on to the database meanwhile: a play and an analysis result.
  DeckProbe(engine_->deck(0)).setStatusCode(2);
  long const before = framesSeen.load();
  longestGapNs = 0;
  longestOwnGapNs = 0;
  auto const start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < hold * 9 / 10) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));  // the main thread is free too
    if (DeckProbe(engine_->deck(0)).statusCode() == 0) DeckProbe(engine_->deck(0)).setStatusCode(32);
  }
  long const during = framesSeen.load() - before;
  // A frame held up at the end has a gap that no later frame has closed yet: it counts too.
  double const gapMs = std::max(longestGapNs.load(), nowNs() - lastFrameNs.load()) / 1e6;
  double const ownGapMs = longestOwnGapNs.load() / 1e6;
  holder.join();
  std::printf("frames while the database was held: %ld, longest gap %.1f ms, %.1f ms of it not waiting for a processor\n",
              during, gapMs, ownGapMs);
  // A tick that waited for the database would stop the frames for the rest of the hold: no
  // frame, or one gap of most of it, all of it the render thread's own wait. Alone on a machine a
  // plain build's longest gap is a frame or two (about 35 ms at 30 frames a second), but a loaded
  // machine stretches it: beside a whole parallel test run on the same two cores it reached
  // 347 ms (134 ms of it not waiting for a processor: the software renderer's threads waited
  // too), and under a sanitizer the render thread stalls on its own for up to a second (its
  // allocator unmapping the renderer's large buffers takes the whole process's memory lock). So
  // what is asked is what every wait on the database reaches, which none of those loads did;
  // the figures are printed above.
  EXPECT_GE(during, 2) << "no frames came while the database was held";
  EXPECT_LT(gapMs, hold.count() / 2.0) << "a frame waited on the held database; " << ownGapMs
                                       << " ms of the gap not waiting for a processor";
  for (int i = 0; i < 50; ++i) wxYield();  // the posted database work runs now
}
