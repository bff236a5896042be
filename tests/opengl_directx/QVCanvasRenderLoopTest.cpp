#include "opengl_directx/QVCanvasRenderLoop.h"

#include <atomic>
#include <cstdio>

#include "opengl_directx/QVFramePacer.h"
#include "opengl_directx/QVGLExtensions.h"
#include "tests/opengl_directx/CanvasWindow.h"
#include "tests/support/gl/GuiTestRunner.h"

namespace {

// Under Xvfb swaps never wait for a vertical blank: only the limiter keeps the loop in check,
// while the main thread resizes the video canvas under it. The two seconds of resizing start
// once the loop has made its contexts: making them is set-up, which ThreadSanitizer can hold
// up for seconds (it stops new threads, Mesa's among them, while it reports in another thread).
TEST(QVCanvasRenderLoopTest, StaysWithinItsCapWhileTheMainThreadResizes) {
  SKIP_WITHOUT_TOOLKIT();
  CanvasWindow window;
  QVCanvasRenderLoop loop(window.video, window.skin);
  auto const begun = std::chrono::steady_clock::now();
  loop.start();
  while (loop.skinPasses() < 1 && std::chrono::steady_clock::now() - begun < std::chrono::seconds(60)) {
    processToolkitEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_GE(loop.skinPasses(), 1) << "the loop never drew";
  long const passesBefore = loop.passes();
  auto const started = std::chrono::steady_clock::now();
  int width = CanvasWindow::kVideoW;
  while (std::chrono::steady_clock::now() - started < std::chrono::seconds(2)) {
    width = width == CanvasWindow::kVideoW ? 180 : CanvasWindow::kVideoW;
    window.video->SetSize(width, CanvasWindow::kVideoH);
    processToolkitEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The toolkit delivers a resize at its next layout: let the last one arrive and be drawn.
  for (int i = 0; i < 10; ++i) {
    processToolkitEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  long const passesAfter = loop.passes();
  double const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  loop.stop();
  long const passes = passesAfter - passesBefore;
  std::printf("render loop: %ld passes in %.2f s of resizing\n", passes, seconds);
  EXPECT_LE(passes, static_cast<long>(seconds * QVFramePacer::kMaxPassesPerSecond) + 2);
  EXPECT_GE(passes, 20) << "the loop hardly ran";
  EXPECT_EQ(loop.skinPasses(), (loop.passes() + 1) / 2);
  EXPECT_EQ(videoCanvasSize().width.load(), width) << "the last size was taken";
  EXPECT_EQ(window.video->glContext(), nullptr) << "the loop released its contexts";
}

// A skin pass asked for while the skin is drawn (the first frame with the per-frame callback
// is installed then at start-up) comes next: not behind the video pass, which at start-up is
// the video window's first and makes its whole set-up.
TEST(QVCanvasRenderLoopTest, ASkinPassAskedDuringTheSkinsDrawingComesBeforeTheVideoPass) {
  SKIP_WITHOUT_TOOLKIT();
  CanvasWindow window;
  FunctionPasses skin, video;
  window.skin->setPasses(&skin);
  window.video->setPasses(&video);
  QVCanvasRenderLoop loop(window.video, window.skin);
  std::atomic<int> videoPasses{0}, askedAtVideoPass{-1}, nextSkinAtVideoPass{-1};
  video.draw[1] = [&](double) { videoPasses.fetch_add(1); };
  int skinPasses = 0;  // render thread only
  skin.draw[0] = [&](double) {
    ++skinPasses;
    if (skinPasses == 3) {
      askedAtVideoPass.store(videoPasses.load());
      loop.drawSkinNextPass();
    } else if (skinPasses == 4) {
      nextSkinAtVideoPass.store(videoPasses.load());
    }
  };
  loop.start();
  auto const giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (nextSkinAtVideoPass.load() < 0 && std::chrono::steady_clock::now() < giveUp) {
    processToolkitEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  loop.stop();
  ASSERT_GE(nextSkinAtVideoPass.load(), 0) << "the loop never drew four skin passes";
  EXPECT_GT(askedAtVideoPass.load(), 0) << "video passes ran between the earlier skin passes";
  EXPECT_EQ(nextSkinAtVideoPass.load(), askedAtVideoPass.load()) << "a video pass came before the skin pass asked for";
}

}  // namespace
