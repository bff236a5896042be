// The user's way out of the application, from outside its process: the close button (the
// window manager's WM_DELETE_WINDOW request to the largest window, the main frame), then Return
// on the question that follows. The benchmarks time the window's going and the exit from the
// Return.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/XTopLevelWindow.h"

namespace bench_window {

class XUserClose {
 public:
  explicit XUserClose(std::string const& display) : x_(XOpenDisplay(display.c_str())) {
    // Windows come and go while the tree is read: a window gone meanwhile is no error here.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }
  ~XUserClose() {
    if (x_ != nullptr) XCloseDisplay(x_);
  }
  XUserClose(XUserClose const&) = delete;
  XUserClose& operator=(XUserClose const&) = delete;

  // Asks the main frame to close; false when there is no window to ask.
  bool pressCloseButton() {
    if (x_ == nullptr) return false;
    frame_ = largestWindow(0);
    if (frame_ == 0) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = frame_;
    event.xclient.message_type = XInternAtom(x_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(x_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(x_, frame_, False, NoEventMask, &event);
    XFlush(x_);
    return true;
  }

  // Waits for the question beside the frame, then answers it with Return as its default
  // button; false when no question came within `timeout`.
  bool confirmWithReturn(std::chrono::milliseconds timeout) {
    auto const deadline = std::chrono::steady_clock::now() + timeout;
    Window question = 0;
    while ((question = largestWindow(frame_)) == 0) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A dialog just mapped may not have taken the focus yet: the key goes where the user's
    // would, with the pointer over the question and the focus in it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    XWindowAttributes a{};
    XGetWindowAttributes(x_, question, &a);
    XTestFakeMotionEvent(x_, -1, a.x + a.width / 2, a.y + a.height / 2, 0);
    XSetInputFocus(x_, question, RevertToParent, CurrentTime);
    XSync(x_, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    KeyCode const code = XKeysymToKeycode(x_, XK_Return);
    XTestFakeKeyEvent(x_, code, True, 0);
    XTestFakeKeyEvent(x_, code, False, 0);
    XFlush(x_);
    return true;
  }

  // Whether the frame the close button was pressed on is off the screen (unmapped or destroyed).
  bool frameGone() {
    XWindowAttributes a{};
    return XGetWindowAttributes(x_, frame_, &a) == 0 || a.map_state != IsViewable;
  }

  // Waits, polling every millisecond, until the frame is off the screen; false when it is still
  // shown after `timeout`.
  bool waitForFrameGone(std::chrono::milliseconds timeout) {
    auto const deadline = std::chrono::steady_clock::now() + timeout;
    while (!frameGone()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

 private:
  Window largestWindow(Window except) { return testsupport::largestTopLevelWindow(x_, except); }

  Display* x_;
  Window frame_ = 0;
};

}  // namespace bench_window
