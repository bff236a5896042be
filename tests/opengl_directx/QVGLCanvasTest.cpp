/*
 * Runs render passes of the video and skin canvases on a render thread while the main thread
 * handles toolkit events, and checks what crosses between the two: the surface, the size and the
 * need for a whole redraw. FunctionPasses records the passes that ran, at index 0 for the skin and
 * 1 for the video. A new size counts only after the toolkit has sent its event and the next
 * Render() has taken it. Tests that rendered finish with DeinitGL() on that same render thread,
 * where the contexts are in use.
 */
#include "tests/opengl_directx/CanvasWindow.h"

#include <chrono>

#include "opengl_directx/QVGLExtensions.h"
#include "tests/support/gl/GuiTestRunner.h"
#include "tests/support/gl/SerialRenderThread.h"

namespace {

class QVGLCanvasTest : public testing::Test {
 protected:
  void SetUp() override { SKIP_WITHOUT_TOOLKIT(); }
};

TEST_F(QVGLCanvasTest, AnUnrealisedCanvasIsSkipped) {
  // Passing false leaves the video canvas unrealised until showAndRealise() below.
  CanvasWindow window(false);
  SerialRenderThread render;
  FunctionPasses passes;
  window.video->setPasses(&passes);
  window.skin->setPasses(&passes);
  render.run([&] {
    window.video->Render(0.01);
    window.skin->Render(0.01);
  });
  EXPECT_FALSE(window.video->isRealised());
  EXPECT_EQ(window.video->glContext(), nullptr);
  // One passes object serves both canvases, so a sum of zero shows that neither of them drew.
  EXPECT_EQ(passes.count[0] + passes.count[1], 0);

  window.showAndRealise();
  render.run([&] {
    window.video->Render(0.01);
    window.skin->Render(0.01);
  });
  EXPECT_EQ(passes.count[1], 1);
  EXPECT_EQ(passes.count[0], 1);
  render.run([&] {
    window.skin->DeinitGL();
    window.video->DeinitGL();
  });
}

TEST_F(QVGLCanvasTest, AResizeIsTakenAtTheNextPass) {
  CanvasWindow window;
  SerialRenderThread render;
  FunctionPasses passes;
  window.video->setPasses(&passes);
  render.run([&] { window.video->Render(0.01); });
  EXPECT_EQ(videoCanvasSize().width.load(), CanvasWindow::kVideoW);
  EXPECT_EQ(videoCanvasSize().height.load(), CanvasWindow::kVideoH);

  // The toolkit lays a child window out when it gets round to it: the size arrives as an event.
  bool sized = false;
  // Bound before SetSize(), so the event cannot slip by unseen.
  window.video->Bind(wxEVT_SIZE, [&](wxSizeEvent& event) {
    // wxWidgets calls the handler bound last first; without Skip() the event would end here and
    // not reach the canvas's own size handling.
    event.Skip();
    // Assigned on every event, not latched: an event with some other size sets it back to false,
    // and the wait goes on.
    sized = event.GetSize() == wxSize(150, 100);
  });
  window.video->SetSize(150, 100);
  auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!sized && std::chrono::steady_clock::now() < deadline) {
    processToolkitEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(sized) << "the toolkit never sent the resize";
  EXPECT_EQ(videoCanvasSize().width.load(), CanvasWindow::kVideoW) << "the size is the render pass's to take";

  render.run([&] { window.video->Render(0.01); });
  EXPECT_EQ(videoCanvasSize().width.load(), 150);
  EXPECT_EQ(videoCanvasSize().height.load(), 100);
  EXPECT_EQ(passes.lastViewport[1][0], 150);
  EXPECT_EQ(passes.lastViewport[1][1], 100);
  EXPECT_EQ(passes.lastOutput[0], 150);
  render.run([&] { window.video->DeinitGL(); });
}

// A video pass that drew nothing new is not presented; a window that lost its picture (shown
// again, resized) asks its passes for a whole one first.
TEST_F(QVGLCanvasTest, APassThatDrewNothingIsNotPresentedAndAnExposedWindowIsRedrawnWhole) {
  CanvasWindow window;
  SerialRenderThread render;
  FunctionPasses passes;
  window.video->setPasses(&passes);
  bool presented = false;
  render.run([&] { presented = window.video->Render(0.01); });
  EXPECT_TRUE(presented);
  EXPECT_EQ(passes.wholeRedraws, 1) << "the first picture of a shown window";

  // The second pass runs but reports nothing drawn: its count goes from 1 to 2, while the whole
  // redraws stay at 1 because the window has kept its picture.
  passes.drewSomething = false;
  render.run([&] { presented = window.video->Render(0.01); });
  EXPECT_FALSE(presented);
  EXPECT_EQ(passes.count[1], 2) << "the pass still ran";
  EXPECT_EQ(passes.wholeRedraws, 1);

  window.video->publishSurface();  // what a show or a size event hands over
  passes.drewSomething = true;
  render.run([&] { presented = window.video->Render(0.01); });
  EXPECT_TRUE(presented);
  EXPECT_EQ(passes.wholeRedraws, 2);
  render.run([&] { window.video->DeinitGL(); });
}

// The full-screen switch of the video window, counting toggles.
struct FakeFullScreen : QVFullScreenSwitch {
  bool isFullScreen() const override { return on; }
  void toggleFullScreen() override {
    on = !on;
    ++toggles;
  }
  bool on = false;
  int toggles = 0;
};

TEST_F(QVGLCanvasTest, EscapeOnlyLeavesFullScreenAndADoubleClickTogglesBothWays) {
  CanvasWindow window;
  FakeFullScreen fullScreen;
  window.video->setFullScreenSwitch(&fullScreen);
  // The event goes straight to the window's handler, so the test needs no keyboard focus, and the
  // handler has finished when ProcessEvent() returns.
  auto escape = [&] {
    wxKeyEvent key(wxEVT_KEY_DOWN);
    key.m_keyCode = WXK_ESCAPE;
    key.SetEventObject(window.video);
    window.video->GetEventHandler()->ProcessEvent(key);
  };
  auto doubleClick = [&] {
    wxMouseEvent click(wxEVT_LEFT_DCLICK);
    click.SetEventObject(window.video);
    window.video->GetEventHandler()->ProcessEvent(click);
  };
  struct Step {
    char const* name;
    std::function<void()> act;
    bool fullScreenAfter;
  } const steps[] = {
      {"escape in a window", escape, false},
      {"double-click enters", doubleClick, true},
      {"escape leaves", escape, false},
      {"double-click enters again", doubleClick, true},
      {"double-click leaves", doubleClick, false},
  };
  for (Step const& step : steps) {
    step.act();
    EXPECT_EQ(fullScreen.on, step.fullScreenAfter) << step.name;
  }
  // Five steps make four toggles, since the first Escape must leave the switch alone. A needless
  // pair of toggles would cancel out in the flag but not in this count.
  EXPECT_EQ(fullScreen.toggles, 4);
}

TEST_F(QVGLCanvasTest, ThePointerIsHiddenOverAWideCanvasAndComesBackOnLeave) {
  CanvasWindow window;
  auto send = [&](wxEventType type) {
    wxMouseEvent mouse(type);
    mouse.SetEventObject(window.video);
    window.video->GetEventHandler()->ProcessEvent(mouse);
  };
  send(wxEVT_ENTER_WINDOW);
  // IsOk() tells whether the canvas has a cursor of its own: it has one, the blank one, only while
  // the pointer is hidden.
  EXPECT_FALSE(window.video->GetCursor().IsOk()) << "a canvas narrower than 800 keeps the pointer";

  // The frame grows first, to 10 pixels more than the canvas, so the widened canvas fits inside
  // it.
  window.frame->SetClientSize(QVGLCanvas::kBlankCursorMinWidth + 10, 400);
  window.video->SetSize(QVGLCanvas::kBlankCursorMinWidth, CanvasWindow::kVideoH);
  // GTK hands the new size over asynchronously; a loaded X server may take a few passes.
  auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Events are handled at least once before the condition is tested. No enter event is sent here:
  // the new size alone must hide a pointer that is already over the canvas.
  do processToolkitEvents();
  while (!window.video->GetCursor().IsOk() && std::chrono::steady_clock::now() < deadline);
  EXPECT_TRUE(window.video->GetCursor().IsOk()) << "hidden once the canvas is 800 wide";
  send(wxEVT_LEAVE_WINDOW);
  EXPECT_FALSE(window.video->GetCursor().IsOk());
  // The width has not changed since the leave, so entering must hide the pointer without a resize
  // to prompt it.
  send(wxEVT_ENTER_WINDOW);
  EXPECT_TRUE(window.video->GetCursor().IsOk());
}

}  // namespace
