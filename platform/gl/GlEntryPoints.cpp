#include "platform/gl/GlEntryPoints.h"

#include <GL/glew.h>

GlEntryPointsResult loadGlEntryPoints() {
  GlEntryPointsResult result;
  result.versionText = reinterpret_cast<char const*>(glewGetString(GLEW_VERSION));
  // This GLEW build keeps its context-only loader private, so glewInit() is called. It loads
  // every GL entry point first and only then asks for a GLX display; "no GLX display" (an EGL
  // or display-less context) therefore still leaves the GL entry points loaded.
  GLenum const status = glewInit();
  result.ok = status == GLEW_OK || status == GLEW_ERROR_NO_GLX_DISPLAY;
  if (!result.ok) result.errorText = reinterpret_cast<char const*>(glewGetErrorString(status));
  return result;
}

bool glExtensionPresent(char const* name) { return glewIsSupported(name) == GL_TRUE; }
