#include "opengl_directx/QVGLExtensions.h"

#include "common/QVLogging.h"
#include "platform/gl/GlEntryPoints.h"

std::atomic<int> openGLscreen_w{400};
std::atomic<int> openGLscreen_h{225};
std::atomic<int> OGL_CAN_USE_PBOS{0};
std::atomic<bool> GlewInitOk{false};

namespace {
std::atomic<int> forcedPixelBufferPath{-1};
std::atomic<bool> nonPowerOfTwoTextures{false};
}  // namespace

bool initGlewLibrary() {
  if (GlewInitOk.load()) return true;
  GlEntryPointsResult const loaded = loadGlEntryPoints();
  if (!loaded.ok) {
    QVLOG("Error: %s", loaded.errorText.c_str());
    return false;
  }
  QVLOG("Status: Using GLEW %s", loaded.versionText.c_str());
  OGL_CAN_USE_PBOS.store(glExtensionPresent("GL_ARB_pixel_buffer_object") ? 1 : 0);
  nonPowerOfTwoTextures.store(glExtensionPresent("GL_ARB_texture_non_power_of_two"));
  GlewInitOk.store(true);
  return true;
}

bool glCanUsePixelBuffers() {
  bool const offered = OGL_CAN_USE_PBOS.load() == 1 && nonPowerOfTwoTextures.load();
  int const forced = forcedPixelBufferPath.load();
  return forced < 0 ? offered : (forced == 1 && offered);
}

void setPixelBufferPathForTests(int forced) { forcedPixelBufferPath.store(forced); }
