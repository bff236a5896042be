// GlxContext: one GLX rendering context, made current, swapped and destroyed on the render
// thread only. The X display, the window ids and the frame-buffer configuration are read from
// the toolkit on the main thread and handed in as opaque values, so that no X11 header leaks
// out of this folder and the render thread never calls the toolkit.
#pragma once

#include <memory>

// What GLX needs to draw into one toolkit window, read on the main thread once the window is
// realised. `display` is the X Display*, `fbConfig` the GLXFBConfig the window was made with.
struct GlxTarget {
  void* display = nullptr;
  void* fbConfig = nullptr;
  unsigned long window = 0;
};

class GlxContext {
 public:
  // A new legacy (compatibility) context for windows of `target`'s configuration, sharing
  // textures, buffers and programs with `shareWith` when given. Null, logged, on failure.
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
  // Asks for buffer swaps paced by vertical blank (GLX_EXT_swap_control, else the MESA
  // form). The context must be current on `window`. False when neither is offered.
  bool setSwapInterval(unsigned long window, int interval);

 private:
  GlxContext(void* display, void* context);
  void* display_;
  void* context_;
};
