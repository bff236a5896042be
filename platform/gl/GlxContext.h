// GlxContext: one GLX rendering context, made current, swapped and destroyed on the render
// thread. It lives on a GlxConnection of its own (never the toolkit's X connection, which only
// the main thread uses): the main thread reads the toolkit's display name, screen, window id
// and frame-buffer configuration id once the window is realised and hands them in as values,
// so that no X11 header leaks out of this folder and the render thread never calls the toolkit.
#pragma once

#include <memory>
#include <string>

class GlxConnection;

// What GLX needs to draw into one toolkit window, read on the main thread once the window is
// realised (glxTargetOf).
struct GlxTarget {
  std::string displayName;  // the server the toolkit's connection talks to
  int screen = 0;
  int fbConfigId = 0;       // GLX_FBCONFIG_ID of the configuration the window was made with
  unsigned long window = 0;
};

// Main thread: the target of a toolkit window, from the toolkit's X Display*, the window's
// GLXFBConfig and its X window id. An empty display name when any of them is missing.
GlxTarget glxTargetOf(void* toolkitDisplay, void* fbConfig, unsigned long window);

class GlxContext {
 public:
  // A new legacy (compatibility) context for windows of `target`'s configuration, sharing
  // textures, buffers and programs with `shareWith` when given (and then on its connection;
  // otherwise on a new one). Null, logged, on failure.
  static std::unique_ptr<GlxContext> create(GlxTarget const& target, GlxContext const* shareWith);
  ~GlxContext();
  GlxContext(GlxContext const&) = delete;
  GlxContext& operator=(GlxContext const&) = delete;

  bool makeCurrent(unsigned long window);
  // Whether the calling thread has any GL context current, and how many contexts of ours
  // exist: GL objects may only be deleted with a context current, and they are gone with
  // the last context of their share group.
  static bool isAnyCurrent();
  static int liveContexts();
  // Leaves the calling thread without a current context.
  void release();
  void swapBuffers(unsigned long window);
  // Whether the driver copies a rectangle of the back buffer to the window, leaving the back
  // buffer as it is (GLX_MESA_copy_sub_buffer); and that copy, in window pixels from the
  // bottom left. A context that cannot only swaps.
  bool copiesRegions() const { return copySubBuffer_ != nullptr; }
  void copyRegion(unsigned long window, int x, int y, int width, int height);
  // Asks for buffer swaps paced by vertical blank (GLX_EXT_swap_control, else the MESA
  // form). The context must be current on `window`. False when neither is offered.
  bool setSwapInterval(unsigned long window, int interval);

 private:
  GlxContext(std::shared_ptr<GlxConnection> connection, void* context);
  void* display() const;

  std::shared_ptr<GlxConnection> connection_;
  void* context_;
  void* copySubBuffer_ = nullptr;  // glXCopySubBufferMESA, when offered
};
