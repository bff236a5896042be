// The toolkit's X connection guarded for the main thread: the thread that guarded it and other
// connections go on as before; another thread using it ends the process, naming the thread.
#include "platform/gl/ToolkitConnectionGuard.h"

#include <gtest/gtest.h>
// After the test framework: Xlib defines macros (None, Bool) that clash with its names.
#include <X11/Xlib.h>
#include <pthread.h>

#include <cstdlib>
#include <thread>

namespace {

class ToolkitConnectionGuardTest : public testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X server (run under xvfb-run)";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
};

// Runs `use` on a thread named `name`.
template <typename Use>
void onNamedThread(char const* name, Use use) {
  std::thread thread([&] {
    pthread_setname_np(pthread_self(), name);
    use();
  });
  thread.join();
}

TEST_F(ToolkitConnectionGuardTest, OnlyAnotherThreadsUseOfTheGuardedConnectionEndsTheProcess) {
  EXPECT_EXIT(
      {
        Display* toolkit = XOpenDisplay(nullptr);
        Display* drawing = XOpenDisplay(nullptr);
        if (toolkit == nullptr || drawing == nullptr) std::exit(2);
        guardToolkitConnection(toolkit);
        XSync(toolkit, False);
        if (!mayUseToolkitConnection()) std::exit(3);
        bool mayThere = true;
        onNamedThread("drawing", [&] {
          mayThere = mayUseToolkitConnection();
          XSync(drawing, False);
        });
        XCloseDisplay(drawing);
        XCloseDisplay(toolkit);
        std::exit(mayThere ? 4 : 0);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_DEATH(
      {
        Display* toolkit = XOpenDisplay(nullptr);
        guardToolkitConnection(toolkit);
        onNamedThread("renderingInfini", [&] { XSync(toolkit, False); });
      },
      "toolkit's X connection used on thread 'renderingInfini'");
}

}  // namespace
