// Loading the OpenGL entry points and extension flags of the current context (GLEW), on the
// render thread with a context current.
#pragma once

#include <string>

struct GlEntryPointsResult {
  bool ok = false;
  std::string errorText;    // the loader's text when !ok
  std::string versionText;  // the loader's version
};

GlEntryPointsResult loadGlEntryPoints();
// Whether the current context offers the named extension ("GL_ARB_pixel_buffer_object").
// Valid once loadGlEntryPoints() succeeded.
bool glExtensionPresent(char const* name);
