/*
 * Checks that work posted from a worker thread waits for the main thread's event loop and runs
 * there in posting order, and that thread violations reach the installed handler. No lock is
 * needed: the worker is joined before the main thread reads what it wrote.
 */
#include "gui/QVMainThread.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<std::string> violations;

TEST(QVMainThreadTest, WorkPostedFromAnotherThreadRunsOnTheMainThreadInOrder) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X server (run under xvfb-run)";
  int argc = 1;
  char name[] = "gui_tests";
  char* argv[] = {name, nullptr};
  wxApp::SetInstance(new wxApp);
  ASSERT_TRUE(wxEntryStart(argc, argv));
  setMainThreadViolationHandler([](char const* what) { violations.emplace_back(what); });

  std::vector<int> order;
  std::vector<bool> ranOnMain;
  bool workerIsMain = true;
  std::thread worker([&] {
    workerIsMain = isMainThread();
    assertMainThread("drawing from the worker");
    for (int i = 0; i < 5; ++i) {
      // The loop variable is copied because the work runs after the loop has ended; the captured
      // references stay valid since the events are processed within this test.
      EXPECT_TRUE(postToMainThread([&, i] {
        order.push_back(i);
        ranOnMain.push_back(isMainThread());
      }));
    }
  });
  worker.join();
  EXPECT_TRUE(order.empty()) << "posted work waits for the main thread's event loop";
  wxTheApp->ProcessPendingEvents();
  assertMainThread("on the main thread");

  EXPECT_TRUE(isMainThread());
  EXPECT_FALSE(workerIsMain);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(ranOnMain, std::vector<bool>(5, true));
  EXPECT_EQ(violations, std::vector<std::string>{"drawing from the worker"});
  // Removes the handler before the toolkit shuts down, so it does not outlast this test.
  setMainThreadViolationHandler(nullptr);
  wxEntryCleanup();
  EXPECT_FALSE(postToMainThread([] {})) << "no application left to run it";
}

}  // namespace
