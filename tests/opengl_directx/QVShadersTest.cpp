/*
 * Checks the lookup of effect and transition names by index, and what is left of a shader program
 * whose fragment source does not compile. The lookup needs no window, while the compile test needs
 * the harness's render thread and a log file that is closed before it is read.
 */
#include <GL/glew.h>

#include "opengl_directx/QVShaders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/QVLogging.h"
#include "tests/support/TempDir.h"
#include "tests/support/gl/GlReadbackHarness.h"
#include "tests/support/gl/GuiTestRunner.h"

namespace {

TEST(QVShadersTest, NamesByIndex) {
  using Getter = void (*)(int, char*);
  struct Case {
    Getter get;
    int index;
    char const* expected;
  } const cases[] = {
      {getVideoEffectGLSLName, 0, "None"},      {getVideoEffectGLSLName, 2, "ZoomBlur"},
      {getVideoEffectGLSLName, 9, "B/W"},       {getVideoEffectGLSLName, 10, "Sepia"},
      {getVideoEffectGLSLName, 11, ""},         {getVideoEffectGLSLName, -1, ""},
      {getVideoTransitionGLSLName, 0, "Fade"},  {getVideoTransitionGLSLName, 8, "Pixelate"},
      {getVideoTransitionGLSLName, 10, "Blur"}, {getVideoTransitionGLSLName, 11, ""},
      {getVideoTransitionGLSLName, -5, ""},
  };
  for (Case const& c : cases) {
    char name[kShaderNameBytes];
    // Filled with x and no terminator, so a lookup that wrote nothing could not pass for an empty
    // name: index 11 must store the terminator itself.
    std::memset(name, 'x', sizeof(name));
    c.get(c.index, name);
    EXPECT_STREQ(name, c.expected) << "index " << c.index;
  }
  getVideoEffectGLSLName(1, nullptr);  // a null destination is left alone
  // Eleven names make 0 to 10 the valid indices, which is why 11 is the first one past the end
  // above.
  EXPECT_EQ(getVideoEffectsGLSLTotal(), 11);
  EXPECT_EQ(getVideoTransitionsGLSLTotal(), 11);
}

TEST(QVShadersTest, AFragmentShaderThatDoesNotCompileIsLoggedAndLeftOut) {
  SKIP_WITHOUT_TOOLKIT();
  TempDir dir;
  ASSERT_TRUE(QVLogging::getInstance()->openLogFile(dir.file("log.txt").c_str()));
  GlReadbackHarness harness(16, 16);
  unsigned program = 0;
  GLint attached = -1;
  harness.onRenderThread([&] {
    program = shadersCreateProgram("void main() { gl_FragColor = nonsense; }", nullptr);
    // Asked before the program is deleted, in the same pass, while its context is current.
    if (program != 0) glGetProgramiv(program, GL_ATTACHED_SHADERS, &attached);
    if (program != 0) glDeleteProgram(program);
  });
  QVLogging::getInstance()->closeLogFile();
  std::string const log = readFileText(dir.file("log.txt"));
  EXPECT_NE(log.find("shaderCompileFromSource(): Unable to compile:\n"), std::string::npos);
  EXPECT_NE(log.find("nonsense"), std::string::npos);  // the driver's log names it
  EXPECT_NE(log.find("SOURCE:\nvoid main() { gl_FragColor = nonsense; }"), std::string::npos);
  EXPECT_NE(program, 0u) << "linked from the vertex shader alone";
  EXPECT_EQ(attached, 1);
}

}  // namespace
