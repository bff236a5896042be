// The main of a test program that opens windows: the graphics process set-up first, a low
// software-renderer thread count (test programs run in parallel), the toolkit, then the tests.
// A call off the main thread that must be made on it fails the running test.
#pragma once

int runGuiTests(int argc, char** argv);
// Whether the toolkit started (false without an X server): window tests skip then.
bool guiToolkitStarted();

#define SKIP_WITHOUT_TOOLKIT() \
  if (!guiToolkitStarted()) GTEST_SKIP() << "no X server (run under xvfb-run)"
