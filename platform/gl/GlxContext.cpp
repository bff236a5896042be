#include "platform/gl/GlxContext.h"

#include <GL/glx.h>

#include <atomic>
#include <cstring>

#include "common/QVLogging.h"

namespace {

std::atomic<int> theLiveContexts{0};

bool glxExtensionOffered(Display* display, char const* name) {
  char const* list = glXQueryExtensionsString(display, DefaultScreen(display));
  if (list == nullptr) return false;
  size_t const length = std::strlen(name);
  for (char const* at = std::strstr(list, name); at != nullptr; at = std::strstr(at + length, name)) {
    bool const startsWord = at == list || at[-1] == ' ';
    bool const endsWord = at[length] == '\0' || at[length] == ' ';
    if (startsWord && endsWord) return true;
  }
  return false;
}

}  // namespace

std::unique_ptr<GlxContext> GlxContext::create(GlxTarget const& target, GlxContext const* shareWith) {
  auto* display = static_cast<Display*>(target.display);
  if (display == nullptr || target.fbConfig == nullptr) {
    QVLOG("error: no X display or frame-buffer configuration for an OpenGL context");
    return nullptr;
  }
  GLXContext share = shareWith != nullptr ? static_cast<GLXContext>(shareWith->context_) : nullptr;
  GLXContext context =
      glXCreateNewContext(display, *static_cast<GLXFBConfig*>(target.fbConfig), GLX_RGBA_TYPE, share, True);
  if (context == nullptr) {
    QVLOG("error: cannot create an OpenGL context");
    return nullptr;
  }
  return std::unique_ptr<GlxContext>(new GlxContext(display, context));
}

GlxContext::GlxContext(void* display, void* context) : display_(display), context_(context) { ++theLiveContexts; }

GlxContext::~GlxContext() {
  auto* display = static_cast<Display*>(display_);
  if (glXGetCurrentContext() == static_cast<GLXContext>(context_)) glXMakeCurrent(display, None, nullptr);
  glXDestroyContext(display, static_cast<GLXContext>(context_));
  --theLiveContexts;
}

bool GlxContext::isAnyCurrent() { return glXGetCurrentContext() != nullptr; }

int GlxContext::liveContexts() { return theLiveContexts.load(); }

bool GlxContext::makeCurrent(unsigned long window) {
  return glXMakeCurrent(static_cast<Display*>(display_), window, static_cast<GLXContext>(context_)) == True;
}

void GlxContext::release() { glXMakeCurrent(static_cast<Display*>(display_), None, nullptr); }

void GlxContext::swapBuffers(unsigned long window) { glXSwapBuffers(static_cast<Display*>(display_), window); }

bool GlxContext::setSwapInterval(unsigned long window, int interval) {
  auto* display = static_cast<Display*>(display_);
  if (glxExtensionOffered(display, "GLX_EXT_swap_control")) {
    auto* swapInterval = reinterpret_cast<PFNGLXSWAPINTERVALEXTPROC>(
        glXGetProcAddress(reinterpret_cast<GLubyte const*>("glXSwapIntervalEXT")));
    if (swapInterval != nullptr) {
      swapInterval(display, window, interval);
      return true;
    }
  }
  if (glxExtensionOffered(display, "GLX_MESA_swap_control")) {
    auto* swapInterval = reinterpret_cast<PFNGLXSWAPINTERVALMESAPROC>(
        glXGetProcAddress(reinterpret_cast<GLubyte const*>("glXSwapIntervalMESA")));
    if (swapInterval != nullptr) return swapInterval(static_cast<unsigned>(interval)) == 0;
  }
  return false;
}
