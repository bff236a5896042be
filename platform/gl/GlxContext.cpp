/*
 * Makes a GLX context from plain ids and runs each later GLX call for it on the connection that it
 * holds. The main thread fills a GlxTarget through glxTargetOf; create turns the configuration id
 * back into a configuration on the drawing connection. A context made to share takes its partner's
 * connection, and the shared pointer keeps that connection open until the last holder has gone.
 * Optional driver functions are looked up by name, after the extension list has been checked for
 * them.
 */
#include "platform/gl/GlxContext.h"

#include <GL/glx.h>

#include <atomic>
#include <cstring>

#include "platform/system/PlatformLog.h"
#include "platform/gl/GlxConnection.h"

namespace {

std::atomic<int> theLiveContexts{0};

// Looks for the name as a whole word in the space-separated list, since strstr alone also matches
// prefixes. With GLX_EXT_swap_control, an entry GLX_EXT_swap_control_tear is found first but
// followed by '_', so the search goes on behind it.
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

GlxTarget glxTargetOf(void* toolkitDisplay, void* fbConfig, unsigned long window) {
  GlxTarget target;
  auto* display = static_cast<Display*>(toolkitDisplay);
  // The target returned here has an empty displayName, which GlxConnection::open later refuses, so
  // create then returns null.
  if (display == nullptr || fbConfig == nullptr || window == 0) return target;
  int id = 0;
  if (glXGetFBConfigAttrib(display, *static_cast<GLXFBConfig*>(fbConfig), GLX_FBCONFIG_ID, &id) != Success) {
    PLATFORM_LOG("error: the window's frame-buffer configuration has no id");
    return target;
  }
  char const* name = DisplayString(display);
  target.displayName = name != nullptr ? name : "";
  target.screen = DefaultScreen(display);
  target.fbConfigId = id;
  target.window = window;
  return target;
}

std::unique_ptr<GlxContext> GlxContext::create(GlxTarget const& target, GlxContext const* shareWith) {
  // With shareWith given, target.displayName is not used: only the screen and configuration id are
  // read from the target.
  std::shared_ptr<GlxConnection> connection =
      shareWith != nullptr ? shareWith->connection_ : GlxConnection::open(target.displayName);
  if (!connection) return nullptr;
  auto* display = static_cast<Display*>(connection->display());
  auto const config = static_cast<GLXFBConfig>(connection->fbConfigWithId(target.screen, target.fbConfigId));
  if (config == nullptr) {
    PLATFORM_LOG("error: no frame-buffer configuration %d for an OpenGL context", target.fbConfigId);
    return nullptr;
  }
  GLXContext share = shareWith != nullptr ? static_cast<GLXContext>(shareWith->context_) : nullptr;
  GLXContext context = glXCreateNewContext(display, config, GLX_RGBA_TYPE, share, True);
  if (context == nullptr) {
    PLATFORM_LOG("error: cannot create an OpenGL context");
    return nullptr;
  }
  return std::unique_ptr<GlxContext>(new GlxContext(std::move(connection), context));
}

GlxContext::GlxContext(std::shared_ptr<GlxConnection> connection, void* context)
    : connection_(std::move(connection)), context_(context) {
  ++theLiveContexts;
  auto* x = static_cast<Display*>(display());
  // The list is asked first because glXGetProcAddress may return a non-null pointer for a function
  // the driver does not support.
  if (glxExtensionOffered(x, "GLX_MESA_copy_sub_buffer")) {
    copySubBuffer_ = reinterpret_cast<void*>(
        glXGetProcAddress(reinterpret_cast<GLubyte const*>("glXCopySubBufferMESA")));
  }
}

GlxContext::~GlxContext() {
  auto* x = static_cast<Display*>(display());
  // GLX puts off destroying a context while it is current, so it is let go first. This covers the
  // calling thread only. connection_ is released after this body, so the display is still open for
  // both calls.
  if (glXGetCurrentContext() == static_cast<GLXContext>(context_)) glXMakeCurrent(x, None, nullptr);
  glXDestroyContext(x, static_cast<GLXContext>(context_));
  --theLiveContexts;
}

void* GlxContext::display() const { return connection_->display(); }

bool GlxContext::isAnyCurrent() { return glXGetCurrentContext() != nullptr; }

int GlxContext::liveContexts() { return theLiveContexts.load(); }

bool GlxContext::makeCurrent(unsigned long window) {
  return glXMakeCurrent(static_cast<Display*>(display()), window, static_cast<GLXContext>(context_)) == True;
}

void GlxContext::release() { glXMakeCurrent(static_cast<Display*>(display()), None, nullptr); }

void GlxContext::swapBuffers(unsigned long window) { glXSwapBuffers(static_cast<Display*>(display()), window); }

void GlxContext::copyRegion(unsigned long window, int x, int y, int width, int height) {
  if (copySubBuffer_ == nullptr || width <= 0 || height <= 0) return;
  auto* const copy = reinterpret_cast<PFNGLXCOPYSUBBUFFERMESAPROC>(copySubBuffer_);
  copy(static_cast<Display*>(display()), window, x, y, width, height);
}

// The EXT function takes the window and returns nothing, so true means only that the request was
// sent. The MESA one acts on the current context and reports 0 for success.
bool GlxContext::setSwapInterval(unsigned long window, int interval) {
  auto* x = static_cast<Display*>(this->display());
  if (glxExtensionOffered(x, "GLX_EXT_swap_control")) {
    auto* swapInterval = reinterpret_cast<PFNGLXSWAPINTERVALEXTPROC>(
        glXGetProcAddress(reinterpret_cast<GLubyte const*>("glXSwapIntervalEXT")));
    if (swapInterval != nullptr) {
      swapInterval(x, window, interval);
      return true;
    }
  }
  if (glxExtensionOffered(x, "GLX_MESA_swap_control")) {
    auto* swapInterval = reinterpret_cast<PFNGLXSWAPINTERVALMESAPROC>(
        glXGetProcAddress(reinterpret_cast<GLubyte const*>("glXSwapIntervalMESA")));
    if (swapInterval != nullptr) return swapInterval(static_cast<unsigned>(interval)) == 0;
  }
  return false;
}
