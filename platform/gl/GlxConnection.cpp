#include "platform/gl/GlxConnection.h"

#include <GL/glx.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "platform/system/PlatformLog.h"

namespace {

// The connections our handler answers for. Xlib's error handler is one per process, so the
// handler looks the failing connection up here; it runs on whichever thread read the error.
std::mutex connectionsLock;
std::vector<Display*> openConnections;
XErrorHandler previousHandler = nullptr;
std::atomic<long> errorsSeen{0};

bool isOurs(Display* display) {
  std::lock_guard<std::mutex> hold(connectionsLock);
  return std::find(openConnections.begin(), openConnections.end(), display) != openConnections.end();
}

int onXError(Display* display, XErrorEvent* error) {
  if (!isOurs(display)) return previousHandler != nullptr ? previousHandler(display, error) : 0;
  // Counted always, logged for the first few: a window going away under a pass fails every
  // request of that pass, and the next pass sees the window's new state anyway.
  long const seen = errorsSeen.fetch_add(1) + 1;
  if (seen <= 10) {
    char text[128] = {0};
    XGetErrorText(display, error->error_code, text, sizeof text - 1);
    PLATFORM_LOG("OpenGL: X error on the drawing connection: %s (request %d.%d, resource 0x%lx)", text,
          static_cast<int>(error->request_code), static_cast<int>(error->minor_code), error->resourceid);
  }
  return 0;
}

// Installed once, after the toolkit's own (which it then passes other connections' errors to).
void installErrorHandler() {
  static std::once_flag installed;
  std::call_once(installed, [] { previousHandler = XSetErrorHandler(onXError); });
}

}  // namespace

std::shared_ptr<GlxConnection> GlxConnection::open(std::string const& displayName) {
  if (displayName.empty()) {
    PLATFORM_LOG("error: no X display name for the drawing connection");
    return nullptr;
  }
  Display* display = XOpenDisplay(displayName.c_str());
  if (display == nullptr) {
    PLATFORM_LOG("error: cannot open the drawing connection to X display '%s'", displayName.c_str());
    return nullptr;
  }
  installErrorHandler();
  {
    std::lock_guard<std::mutex> hold(connectionsLock);
    openConnections.push_back(display);
  }
  return std::shared_ptr<GlxConnection>(new GlxConnection(display));
}

GlxConnection::~GlxConnection() {
  auto* display = static_cast<Display*>(display_);
  // Errors still queued for this connection are reported while it is known as ours.
  XSync(display, False);
  {
    std::lock_guard<std::mutex> hold(connectionsLock);
    openConnections.erase(std::remove(openConnections.begin(), openConnections.end(), display),
                          openConnections.end());
  }
  XCloseDisplay(display);
}

void* GlxConnection::fbConfigWithId(int screen, int fbConfigId) const {
  int const attributes[] = {GLX_FBCONFIG_ID, fbConfigId, None};
  int count = 0;
  GLXFBConfig* configs = glXChooseFBConfig(static_cast<Display*>(display_), screen, attributes, &count);
  if (configs == nullptr) return nullptr;
  GLXFBConfig const found = count > 0 ? configs[0] : nullptr;
  XFree(configs);
  return found;
}

long GlxConnection::errorCount() { return errorsSeen.load(); }
