/*
 * Exercises a video output window under a real main frame on an X server, plus the pure function
 * that pulls a stored position back onto a display. The fixture builds the frame, hangs the video
 * window on it and records each shown or hidden report. Window changes take effect only as events
 * are handled, so the tests act, settle the event queue, then read the geometry or state. The last
 * test also starts the render loop and uses its pass counter to tell whether drawing continues.
 */
#include "gui_nodes/video/QVVideoWindow.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/display.h>
#include <wx/utils.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "gui_nodes/QVNodeManager.h"
#include "main_dj/frame/QVMainFrame.h"
#include "opengl_directx/QVCanvasRenderLoop.h"
#include "tests/gui/WxAppScope.h"
#include "tests/support/SanitizerSlowdown.h"

namespace {

// Takes at least 200 ms: the sleeps between the yields give the server time to answer, so that a
// later yield can handle the reply.
void settleVideoWindow() {
  for (int i = 0; i < 20; ++i) {
    wxYield();
    wxMilliSleep(10);
  }
}

// The X server answers a full-screen switch and a resize asynchronously, later on a loaded
// machine: events are handled until `done` holds or two seconds have passed.
template <typename Done>
void settleUntil(Done done) {
  // Running out of time is not reported here; the caller's own expectations fail instead. The
  // clock is read only between settling rounds, so the wait can overrun by one round.
  auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!done() && std::chrono::steady_clock::now() < end) settleVideoWindow();
}

class QVVideoWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!app_.started()) GTEST_SKIP() << "no X server (run under xvfb-run)";
    frame_ = new QVMainFrame(manager_, "main", wxSize(320, 240));
    frame_->Show();
    video_ = new QVVideoWindow(frame_, "Video", [this](bool shown) { shownChanges_.push_back(shown); });
    video_->Show();
    settleVideoWindow();
  }
  void TearDown() override {
    // A null frame means that setup skipped or that the test closed the frame itself. wxWidgets
    // defers deleting a closed frame, so events are handled once more afterwards.
    if (frame_ != nullptr) frame_->Close(true);
    settleVideoWindow();
  }

  // Declared first so that it is constructed before the other members and destroyed after them.
  WxAppScope app_;
  QVNodeManager manager_;
  QVMainFrame* frame_ = nullptr;
  QVVideoWindow* video_ = nullptr;
  std::vector<bool> shownChanges_;
};

}  // namespace

TEST(QVVideoWindowClampTest, APlaceOffEveryDisplayMovesOntoTheNearest) {
  std::vector<wxRect> const displays = {wxRect(0, 0, 1920, 1080), wxRect(1920, 0, 1280, 1024)};
  struct Case {
    wxPoint stored;
    wxPoint placed;
  };
  // The last column of the right display is 1920 + 1280 - 1 = 3199, so x 4000 becomes 3199 while y
  // 50 stays. The point (2500, 1050) lies below the shorter right display and moves up to its last
  // row, 1023.
  for (Case const c : {Case{{16, 100}, {16, 100}}, Case{{2000, 900}, {2000, 900}}, Case{{4000, 50}, {3199, 50}},
                       Case{{1000, 1500}, {1000, 1079}}, Case{{2500, 1050}, {2500, 1023}},
                       Case{{-300, -20}, {0, 0}}}) {
    EXPECT_EQ(clampOntoDisplays(c.stored, displays), c.placed) << c.stored.x << "," << c.stored.y;
  }
  // With no displays there is nothing to clamp to, and the place comes back unchanged.
  EXPECT_EQ(clampOntoDisplays(wxPoint(5000, 5000), {}), wxPoint(5000, 5000));
}

TEST_F(QVVideoWindowTest, ItsLayoutIsTheCanvasAboveTheFullScreenButton) {
  EXPECT_EQ(video_->GetClientSize(), wxSize(400, 263));
  EXPECT_EQ(video_->videoCanvas()->GetSize(), wxSize(400, 225));
  EXPECT_EQ(video_->fullScreenButton()->GetId(), QVVideoWindow::kFullScreenButtonId);
  EXPECT_EQ(video_->fullScreenButton()->GetLabel(), "Fullscreen");
  // Centred across the width, (400 - 192) / 2 = 104, and 4 pixels below the 225-pixel canvas.
  EXPECT_EQ(video_->fullScreenButton()->GetRect(), wxRect(104, 229, 192, 24));
  EXPECT_TRUE(video_->HasFlag(wxFRAME_TOOL_WINDOW));
  EXPECT_TRUE(video_->HasFlag(wxFRAME_FLOAT_ON_PARENT));
}

TEST_F(QVVideoWindowTest, FullScreenToggledTwiceRestoresTheCanvasAndButton) {
  video_->toggleFullScreen();
  settleUntil([&] { return video_->IsFullScreen(); });
  EXPECT_TRUE(video_->isFullScreen());
  EXPECT_FALSE(video_->fullScreenButton()->IsShown());
  int x = 0, y = 0, w = 0, h = 0, fullScreen = 0;
  video_->GetVideoWindowPos(x, y, w, h, fullScreen);
  EXPECT_EQ(fullScreen, 1);
  video_->toggleFullScreen();
  // The full-screen flag can change before the resize arrives, so both are awaited.
  settleUntil([&] { return !video_->IsFullScreen() && video_->GetClientSize() == wxSize(400, 263); });
  EXPECT_FALSE(video_->isFullScreen());
  EXPECT_TRUE(video_->fullScreenButton()->IsShown());
  EXPECT_EQ(video_->videoCanvas()->GetSize(), wxSize(400, 225));
  EXPECT_EQ(video_->GetClientSize(), wxSize(400, 263));
}

TEST_F(QVVideoWindowTest, SetPositionKeepsWhatIsNotGivenAndStaysOnTheDisplay) {
  video_->SetVideoWindowPos(40, 60, 500, 350);
  settleVideoWindow();
  int x = 0, y = 0, w = 0, h = 0, fullScreen = 0;
  video_->GetVideoWindowPos(x, y, w, h, fullScreen);
  EXPECT_EQ(wxRect(x, y, w, h), wxRect(40, 60, 500, 350));
  // The y of 70 is dropped along with the missing x, so the window stays at (40, 60).
  video_->SetVideoWindowPos(-1, 70, 0, -1);  // neither place nor size given whole
  settleVideoWindow();
  video_->GetVideoWindowPos(x, y, w, h, fullScreen);
  EXPECT_EQ(wxRect(x, y, w, h), wxRect(40, 60, 500, 350));
  video_->SetVideoWindowPos(100000, 100000, -1, -1);
  settleVideoWindow();
  video_->GetVideoWindowPos(x, y, w, h, fullScreen);
  wxRect const display = wxDisplay(0u).GetGeometry();
  EXPECT_TRUE(display.Contains(wxPoint(x, y))) << x << "," << y;
}

TEST_F(QVVideoWindowTest, TheUsersCloseHidesItAndRenderingGoesOn) {
  frame_->createAndStartRenderingSystem(video_->videoCanvas(), video_);
  // The first pass loads the GL driver and makes the context, once per process; on a loaded
  // machine that alone takes seconds. It is waited for, so what follows is about the close.
  auto passesWithin = [this](long count, int limitMs) {
    auto const end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (frame_->renderLoop()->passes() < count && std::chrono::steady_clock::now() < end) settleVideoWindow();
    return frame_->renderLoop()->passes() >= count;
  };
  ASSERT_TRUE(passesWithin(1, testsupport::scaledWaitMs(60000))) << "the render loop never made a pass";

  // False means the close was vetoed: the window hides but still exists.
  EXPECT_FALSE(video_->Close(false));
  EXPECT_FALSE(video_->IsShown());
  EXPECT_EQ(shownChanges_, (std::vector<bool>{true, false})) << "the hide is reported";
  // Counted from after the close, so earlier passes cannot satisfy the check.
  long const before = frame_->renderLoop()->passes();
  EXPECT_TRUE(passesWithin(before + 3, testsupport::scaledWaitMs(2000)))
      << frame_->renderLoop()->passes() - before << " passes after the close";

  auto const start = std::chrono::steady_clock::now();
  frame_->Close(true);
  // Keeps TearDown from closing the frame a second time.
  frame_ = nullptr;
  auto const closeMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  std::printf("close with the video window hidden: %lld ms\n", static_cast<long long>(closeMs.count()));
  EXPECT_LT(closeMs, std::chrono::milliseconds(testsupport::closeHangLimitMs()));
  settleVideoWindow();
}
