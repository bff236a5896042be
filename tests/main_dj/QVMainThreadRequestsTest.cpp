// Numbered requests and plain functions posted from other threads to the main thread, through
// a real main frame and the toolkit's loop.
#include "main_dj/frame/QVAppState.h"
#include "main_dj/QVMainThreadRequests.h"

#include <gtest/gtest.h>
#include <wx/utils.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "gui/QVMainThread.h"
#include "gui_nodes/QVNodeManager.h"
#include "main_dj/frame/QVAppGlobals.h"
#include "main_dj/frame/QVMainFrame.h"
#include "tests/gui/PumpUntil.h"
#include "tests/gui/WxAppScope.h"
#include "tests/support/LogCapture.h"

namespace {

// Lives at namespace scope because the violation handler is a lambda without captures. It outlives
// a single test, so SetUp sets it back to 0.
std::atomic<int> offMainThread{0};

class QVMainThreadRequestsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!app_.started()) GTEST_SKIP() << "no X server (run under xvfb-run)";
    offMainThread = 0;
    setMainThreadViolationHandler([](char const*) { ++offMainThread; });
    frame_ = new QVMainFrame(manager_, "test", wxSize(100, 100));
    frame_->setAsyncFunctionCallback(&asyncInMainThreadFunctionCallback);
  }
  void TearDown() override {
    // The shared pointer goes first, so nothing can look up the frame while it is being destroyed.
    // Destroy only schedules the deletion of a top-level wx window; the wxYield at the end gives
    // the loop its chance to carry it out.
    appState().objects.mainFrame = nullptr;
    if (frame_ != nullptr) frame_->Destroy();
    setMainThreadViolationHandler(nullptr);
    wxYield();
  }

  // Declared before the manager and so destroyed after it.
  WxAppScope app_;
  QVNodeManager manager_;
  QVMainFrame* frame_ = nullptr;
};

TEST_F(QVMainThreadRequestsTest, RequestsFromAnotherThreadRunOnTheMainThreadInOrderWithTheirLogTexts) {
  LogCapture log;
  std::atomic<bool> marked{false};
  std::thread poster([this, &marked] {
    // 0 and 1 must pass without an error, -1 must give the "internal" text and 5 the general one.
    // That makes the two error lines counted below.
    for (int request : {0, 1, -1, 5}) frame_->callAsyncInMainThreadFunction(request);
    frame_->callAsyncInMainThread([&marked] {
      QVLOG("requests done");
      marked = true;
    });
  });
  // Joining before pumping means that everything is queued before the loop turns.
  poster.join();
  ASSERT_TRUE(pumpUntil([&marked] { return marked.load(); }));
  std::string const text = log.text();
  size_t const internal = text.find("error: unknown async internal messsage");
  size_t const unknown = text.find("error: unknown async messsage");
  ASSERT_NE(internal, std::string::npos) << "the frame passes -1, which no internal request is" << text;
  ASSERT_NE(unknown, std::string::npos) << text;
  EXPECT_LT(internal, unknown) << "in the order posted";
  EXPECT_LT(unknown, text.find("requests done"));
  EXPECT_EQ(log.lines("error: unknown async"), 2) << "requests 0 and 1 are known";
  EXPECT_EQ(offMainThread.load(), 0);
}

TEST_F(QVMainThreadRequestsTest, RunOnMainThreadUsesTheFrameWhileThereIsOneAndTheApplicationAfter) {
  for (QVMainFrame* frame : {frame_, static_cast<QVMainFrame*>(nullptr)}) {
    appState().objects.mainFrame = frame;
    std::atomic<bool> ran{false};
    std::atomic<bool> onMain{false};
    // The comma sets onMain before ran, so whoever sees ran also sees the final onMain.
    std::thread([&] { runOnMainThread([&] { onMain = isMainThread(), ran = true; }); }).join();
    EXPECT_FALSE(ran.load()) << "nothing runs before the loop does";
    ASSERT_TRUE(pumpUntil([&ran] { return ran.load(); }));
    EXPECT_TRUE(onMain.load());
  }
}

}  // namespace
