#include "opengl_directx/QVCanvasRenderLoop.h"

#include <cstdio>

#include "opengl_directx/QVFramePacer.h"
#include "opengl_directx/QVGLExtensions.h"
#include "tests/opengl_directx/CanvasWindow.h"
#include "tests/support/gl/GuiTestRunner.h"

namespace {

// Under Xvfb swaps never wait for a vertical blank: only the limiter keeps the loop in check,
// while the main thread resizes the video canvas under it.
TEST(QVCanvasRenderLoopTest, StaysWithinItsCapWhileTheMainThreadResizes) {
  SKIP_WITHOUT_TOOLKIT();
  CanvasWindow window;
  QVCanvasRenderLoop loop(window.video, window.skin);
  auto const started = std::chrono::steady_clock::now();
  loop.start();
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
  loop.stop();
  double const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  long const passes = loop.passes();
  std::printf("render loop: %ld passes, %ld skin passes in %.2f s\n", passes, loop.skinPasses(), seconds);
  EXPECT_LE(passes, static_cast<long>(seconds * QVFramePacer::kMaxPassesPerSecond) + 2);
  EXPECT_GE(passes, 20) << "the loop hardly ran";
  EXPECT_EQ(loop.skinPasses(), (passes + 1) / 2);
  EXPECT_EQ(openGLscreen_w.load(), width) << "the last size was taken";
  EXPECT_EQ(window.video->glContext(), nullptr) << "the loop released its contexts";
}

}  // namespace
