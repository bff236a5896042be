// The drawing code's own X connection: its X errors are ours to log and count, and never reach
// the handler installed before (the toolkit's), which still gets every other connection's.
#include "platform/gl/GlxConnection.h"

#include <gtest/gtest.h>
// After the test framework: Xlib defines macros (None, Bool) that clash with its names.
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

namespace {

int toolkitHandlerCalls = 0;
int toolkitHandler(Display*, XErrorEvent*) {
  ++toolkitHandlerCalls;
  return 0;
}

// An X error on `display`: a window id no client made.
void raiseBadWindow(Display* display) {
  XMapWindow(display, 0x3fffffe);
  XSync(display, False);
}

TEST(GlxConnectionTest, ErrorsOnTheDrawingConnectionNeverReachTheToolkitsHandler) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X server (run under xvfb-run)";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // In a process of its own: the handler the connection finds installed is ours alone.
  EXPECT_EXIT(
      {
        Display* toolkit = XOpenDisplay(nullptr);
        if (toolkit == nullptr) std::exit(2);
        XSetErrorHandler(toolkitHandler);
        auto connection = GlxConnection::open(DisplayString(toolkit));
        if (!connection) std::exit(3);
        long const before = GlxConnection::errorCount();
        raiseBadWindow(static_cast<Display*>(connection->display()));
        std::fprintf(stderr, "drawing errors %ld, toolkit's handler %d\n", GlxConnection::errorCount() - before,
                     toolkitHandlerCalls);
        if (GlxConnection::errorCount() != before + 1 || toolkitHandlerCalls != 0) std::exit(4);
        raiseBadWindow(toolkit);
        std::fprintf(stderr, "after a toolkit error: toolkit's handler %d\n", toolkitHandlerCalls);
        if (GlxConnection::errorCount() != before + 1 || toolkitHandlerCalls != 1) std::exit(5);
        connection.reset();
        // A closed connection is no longer ours.
        XCloseDisplay(toolkit);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

// The connection opened ahead on its own thread is the next one asked for by its server's name,
// once, ready for GLX, and its errors are still ours alone; other names leave it waiting.
TEST(GlxConnectionTest, AConnectionOpenedAheadIsTakenOnceByItsServersName) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X server (run under xvfb-run)";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Display* toolkit = XOpenDisplay(nullptr);
        if (toolkit == nullptr) std::exit(2);
        XSetErrorHandler(toolkitHandler);
        GlxConnection::openAhead(toolkit);
        GlxConnection::openAhead(toolkit);  // once only
        if (GlxConnection::open(":4711") != nullptr) std::exit(3);
        auto ahead = GlxConnection::open(DisplayString(toolkit));
        auto next = GlxConnection::open(DisplayString(toolkit));
        if (!ahead || !next || ahead->display() == next->display()) std::exit(4);
        int configs = 0;
        if (GLXFBConfig* list = glXGetFBConfigs(static_cast<Display*>(ahead->display()), 0, &configs)) XFree(list);
        std::fprintf(stderr, "configurations %d\n", configs);
        if (configs <= 0) std::exit(5);
        long const before = GlxConnection::errorCount();
        raiseBadWindow(static_cast<Display*>(ahead->display()));
        raiseBadWindow(toolkit);
        if (GlxConnection::errorCount() != before + 1 || toolkitHandlerCalls != 1) std::exit(6);
        ahead.reset();
        next.reset();
        XCloseDisplay(toolkit);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

TEST(GlxConnectionTest, AServerThatDoesNotAnswerGivesNoConnection) {
  EXPECT_EQ(GlxConnection::open(""), nullptr);
  EXPECT_EQ(GlxConnection::open(":4711"), nullptr);
}

}  // namespace
