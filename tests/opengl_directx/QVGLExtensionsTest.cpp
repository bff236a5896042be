/*
 * Checks that loading the OpenGL entry points again succeeds without a second status line, and
 * that a test setting can override the use of pixel buffers. The log is opened before the harness,
 * whose first pass does the loading, and closed before it is read.
 */
#include "opengl_directx/QVGLExtensions.h"

#include <gtest/gtest.h>

#include <string>

#include "common/QVLogging.h"
#include "tests/support/TempDir.h"
#include "tests/support/gl/GlReadbackHarness.h"
#include "tests/support/gl/GuiTestRunner.h"

namespace {

TEST(QVGLExtensionsTest, LoadsOnceAndReportsPixelBuffers) {
  SKIP_WITHOUT_TOOLKIT();
  TempDir dir;
  ASSERT_TRUE(QVLogging::getInstance()->openLogFile(dir.file("log.txt").c_str()));
  GlReadbackHarness harness(8, 8);  // its first pass loads the entry points
  bool again = false;
  harness.onRenderThread([&] { again = initGlewLibrary() && initGlewLibrary(); });
  QVLogging::getInstance()->closeLogFile();
  EXPECT_TRUE(again);
  EXPECT_TRUE(glCapabilities().entryPointsLoaded.load());
  std::string const log = readFileText(dir.file("log.txt"));
  size_t const first = log.find("Status: Using GLEW ");
  // The line may be absent; only a repeat is an error.
  if (first != std::string::npos) { EXPECT_EQ(log.find("Status: Using GLEW ", first + 1), std::string::npos); }

  // The software renderer offers pixel buffers and any texture size; the seam takes them away.
  EXPECT_EQ(glCapabilities().canUsePixelBufferObjects.load(), 1);
  // -1 follows the detected capability, 1 here.
  struct {
    int forced;
    bool expected;
  } const cases[] = {{-1, true}, {0, false}, {1, true}};
  for (auto const& c : cases) {
    setPixelBufferPathForTests(c.forced);
    EXPECT_EQ(glCanUsePixelBuffers(), c.expected) << c.forced;
  }
  // The setting would otherwise outlast this test.
  setPixelBufferPathForTests(-1);
}

}  // namespace
