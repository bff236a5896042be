/*
 * Does its work in the initialiser of a function-local static, so later callers get the first
 * result back.
 */
#include "platform/gl/GraphicsProcess.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>

#include "platform/system/PlatformLog.h"

bool prepareGraphicsProcess() {
  static bool const prepared = [] {
    bool threadsReady = XInitThreads() != 0;
    if (!threadsReady) PLATFORM_LOG("error: Xlib cannot be made thread-safe; drawing from the render thread is unsafe");
    char const* backend = std::getenv("GDK_BACKEND");
    if (backend != nullptr && std::strcmp(backend, "x11") != 0) {
      PLATFORM_LOG("GDK_BACKEND was '%s'; set to 'x11' because the OpenGL canvases use GLX", backend);
    }
    // Set even when XInitThreads failed; the last argument lets it replace a value already there.
    setenv("GDK_BACKEND", "x11", 1);
    return threadsReady;
  }();
  return prepared;
}
