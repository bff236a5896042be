// The tick in the main frame's real render loop, over the real engine playing on the null
// device: a track loaded on deck A reaches the skin through the deck's status codes, and a
// database held by another thread does not hold up the frames.
#include <gtest/gtest.h>
#include <wx/utils.h>

#include <atomic>
#include <chrono>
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
#include "main_dj/frame/QVAppGlobals.h"
#include "main_dj/engine/QVAudioEngine.h"
#include "main_dj/tick/QVDisplayUpdates.h"
#include "main_dj/tick/QVGuiTick.h"
#include "main_dj/frame/QVMainFrame.h"
#include "main_dj/engine/QVNotifications.h"
#include "main_dj/frame/QVSkinControls.h"
#include "main_dj/frame/QVAppState.h"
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

// The frames the tick ran in, counted by a callback around it.
std::atomic<long> framesSeen{0};

void countedTick(double dt) {
  framesSeen.fetch_add(1);
  updatingGUICallback(dt);
}

// Waits, without running the main thread's events, until `done` holds; false when it never
// does (a stuck render thread), the limit scaled to the build.
bool waitWithoutPumping(std::function<bool()> const& done) {
  auto const giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::scaledWaitMs(20000));
  while (!done()) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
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
    appState().objects.audioEngine = engine_.get();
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
    video_ = new QVVideoWindow(frame_, "video", [](bool) {});
    video_->Show();
    appState().objects.mainFrame = frame_;
    framesSeen = 0;
    frame_->setFrameCallback(countedTick);
    frame_->createAndStartRenderingSystem(video_->videoCanvas(), video_);
    ASSERT_TRUE(pumpUntil([] { return framesSeen.load() > 5; }, 5));
  }
  void TearDown() override {
    if (frame_ != nullptr) {
      frame_->setCloseCallback([](QVMainFrame*) {});
      frame_->internalOnClose();
      appState().objects.mainFrame = nullptr;
      for (int i = 0; i < 20; ++i) wxYield();
    }
    setNotificationFanOut(nullptr);
    appState().objects.audioEngine = nullptr;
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

// The database is held by another thread until the frames have shown that the tick took a
// deck's "opened" and "ready", which hand it a play and an analysis result, and drew on after
// them. A tick that waited for the database would stop the frames there: the code after it
// would never be taken and the wait would give up. The main thread runs none of its events
// meanwhile, so the database work posted to it waits too.
TEST_F(QVGuiTickRenderLoopTest, FramesKeepComingWhileAnotherThreadHoldsTheDatabase) {
  QVDatabase& database = *QVDatabase::getInstance();
  std::atomic<bool> holding{false};
  std::atomic<bool> released{false};
  std::thread holder([&] {
    database.mergeOrAdd("/held/until/the/frames/came.wav", [&](TQVDatabaseTrack&, bool) {
      holding = true;
      while (!released.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
  });
  ASSERT_TRUE(waitWithoutPumping([&] { return holding.load(); }));
  DeckProbe deck(engine_->deck(0));
  auto const taken = [&] { return deck.statusCode() == 0; };
  deck.setStatusCode(CSoundSource::kStatusOpened);
  bool const openedTaken = waitWithoutPumping(taken);
  deck.setStatusCode(CSoundSource::kStatusReady);
  bool const readyTaken = waitWithoutPumping(taken);
  long const afterBoth = framesSeen.load();
  bool const drewOn = waitWithoutPumping([&] { return framesSeen.load() >= afterBoth + 3; });
  released = true;
  holder.join();
  EXPECT_TRUE(openedTaken) << "the tick took the opened track's code";
  EXPECT_TRUE(readyTaken) << "and the next frame the analysed track's: it did not wait on the database";
  EXPECT_TRUE(drewOn) << "frames came on while the database was held";
  for (int i = 0; i < 50; ++i) wxYield();  // the posted database work runs now
}
