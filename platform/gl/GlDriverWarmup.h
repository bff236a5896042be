// GlDriverWarmup: the GL driver's libraries loaded ahead, on a thread of its own, while the
// main thread starts the toolkit.
//
// The first GLX call of the process loads the vendor library and its driver (which brings a
// compiler: a few hundred thousand relocations). The toolkit makes that call on the main thread
// while it opens its display, which made the load a sixth of the main thread's start. This
// thread loads the same libraries first, by name and without any X call (so it takes no lock
// the toolkit takes except the loader's own), and the toolkit's call finds them loaded. Nothing
// waits for it: if the main thread gets there first, it waits for the loader as it would for
// its own load.
//
// Owned by the process entry (main thread): made before the toolkit starts; its destructor
// waits for the thread and drops its references (GLX holds its own by then).
#pragma once

#include <thread>

class GlDriverWarmup {
 public:
  // Starts the thread when DISPLAY names a server; otherwise does nothing.
  GlDriverWarmup();
  ~GlDriverWarmup();
  GlDriverWarmup(GlDriverWarmup const&) = delete;
  GlDriverWarmup& operator=(GlDriverWarmup const&) = delete;

 private:
  void load();

  std::thread thread_;
  void* vendor_ = nullptr;
  void* driver_ = nullptr;
};
