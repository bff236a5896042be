// GlxConnection: an X connection of the drawing code's own, opened by name to the server the
// toolkit shows its windows on. GLX contexts are made, made current, swapped and destroyed on
// it, never on the toolkit's connection: the toolkit's connection belongs to the main thread,
// and an X error raised there would run the toolkit's error handler on the render thread.
//
// X errors on these connections (a window resized or destroyed under a pass) are logged and
// counted by our own handler, which passes errors on any other connection to the handler that
// was installed before it (the toolkit's). Window ids and frame-buffer configuration ids are
// the same on every connection to one server, so the main thread hands over ids, not pointers.
//
// Any thread may open one; its contexts keep it open (shared ownership), so a context made on
// one thread may be made current or destroyed on another.
#pragma once

#include <memory>
#include <string>

class GlxConnection {
 public:
  // Opens a connection to `displayName` (as the toolkit's connection names its server). Null,
  // logged, when the server does not answer.
  // A connection opened ahead to that server is taken (waited for while it is being opened).
  static std::shared_ptr<GlxConnection> open(std::string const& displayName);
  // Opens the connection to the toolkit connection's server on a thread of its own, and makes
  // its first GLX call there, while the caller goes on: that call reads the server's frame-
  // buffer configurations, matches them with the driver's and makes the driver's screen, a few
  // tens of milliseconds the render thread's first context otherwise spent before the window's
  // first picture. The next open() of that server takes it. Once only; call it after the
  // toolkit opened its connection (and installed its error handler).
  static void openAhead(void* toolkitDisplay);
  ~GlxConnection();
  GlxConnection(GlxConnection const&) = delete;
  GlxConnection& operator=(GlxConnection const&) = delete;

  // The X Display* of this connection.
  void* display() const { return display_; }
  // The frame-buffer configuration (GLXFBConfig) with the given GLX_FBCONFIG_ID on `screen`;
  // null when this connection offers none.
  void* fbConfigWithId(int screen, int fbConfigId) const;

  // X errors raised on any of our connections since the process started.
  static long errorCount();

 private:
  explicit GlxConnection(void* display) : display_(display) {}
  static std::shared_ptr<GlxConnection> openNew(std::string const& displayName);
  static std::shared_ptr<GlxConnection> takeOpenedAhead(std::string const& displayName);
  void* display_;
};
