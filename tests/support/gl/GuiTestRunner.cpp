/*
 * Runs the tests even when the toolkit does not start, and cleans the toolkit up only if it did.
 */
#include "tests/support/gl/GuiTestRunner.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

#include <cstdlib>

#include "gui/QVMainThread.h"
#include "platform/gl/GraphicsProcess.h"

namespace {
bool toolkitStarted = false;
}

bool guiToolkitStarted() { return toolkitStarted; }

int runGuiTests(int argc, char** argv) {
  prepareGraphicsProcess();
  // The final 0 keeps a value already set in the environment.
  setenv("LP_NUM_THREADS", "2", 0);
  // Takes GoogleTest's own flags out of argv before the toolkit parses it, and fills the
  // list_tests flag read below.
  testing::InitGoogleTest(&argc, argv);
  setMainThreadViolationHandler([](char const* what) { ADD_FAILURE() << what << " was called off the main thread"; });
  // Listing the tests (ctest does before every run) needs no toolkit.
  if (std::getenv("DISPLAY") != nullptr && !GTEST_FLAG_GET(list_tests)) {
    wxApp::SetInstance(new wxApp);
    toolkitStarted = wxEntryStart(argc, argv) && wxTheApp->CallOnInit();
  }
  int const result = RUN_ALL_TESTS();
  if (toolkitStarted) wxEntryCleanup();
  return result;
}
