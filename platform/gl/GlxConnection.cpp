#include "platform/gl/GlxConnection.h"

#include <GL/glx.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/system/PlatformLog.h"
#include "platform/system/PlatformThread.h"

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

// The connection openAhead opens, from the moment it is asked for until an open() takes it.
// The opening thread writes `connection` and nothing else; a taker reads it after the join.
struct OpenedAhead {
  std::mutex lock;
  bool asked = false;
  std::string name;
  std::thread thread;
  std::shared_ptr<GlxConnection> connection;
  ~OpenedAhead() {
    if (thread.joinable()) thread.join();
  }
};

OpenedAhead& openedAhead() {
  static OpenedAhead ahead;
  return ahead;
}

// The first GLX call on a connection sets GLX up for it (the driver's screen included).
void setUpGlx(Display* display) {
  int count = 0;
  if (GLXFBConfig* configs = glXGetFBConfigs(display, DefaultScreen(display), &count)) XFree(configs);
}

}  // namespace

void GlxConnection::openAhead(void* toolkitDisplay) {
  char const* name = toolkitDisplay != nullptr ? DisplayString(static_cast<Display*>(toolkitDisplay)) : nullptr;
  if (name == nullptr || name[0] == '\0') return;
  OpenedAhead& ahead = openedAhead();
  std::lock_guard<std::mutex> hold(ahead.lock);
  if (ahead.asked) return;
  ahead.asked = true;
  ahead.name = name;
  // Here, on the toolkit's thread, so that the handler goes after the toolkit's, as always.
  installErrorHandler();
  ahead.thread = std::thread([&ahead, name = ahead.name] {
    platform::setCurrentKernelThreadName("glxAhead");
    std::shared_ptr<GlxConnection> connection = openNew(name);
    if (connection) setUpGlx(static_cast<Display*>(connection->display()));
    ahead.connection = std::move(connection);
  });
}

std::shared_ptr<GlxConnection> GlxConnection::takeOpenedAhead(std::string const& displayName) {
  OpenedAhead& ahead = openedAhead();
  std::lock_guard<std::mutex> hold(ahead.lock);
  if (!ahead.asked || ahead.name != displayName) return nullptr;
  if (ahead.thread.joinable()) ahead.thread.join();
  return std::move(ahead.connection);
}

std::shared_ptr<GlxConnection> GlxConnection::open(std::string const& displayName) {
  if (std::shared_ptr<GlxConnection> ahead = takeOpenedAhead(displayName)) return ahead;
  return openNew(displayName);
}

std::shared_ptr<GlxConnection> GlxConnection::openNew(std::string const& displayName) {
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
