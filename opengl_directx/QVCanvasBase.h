// QVCanvasBase: what both OpenGL canvases share. The main thread owns the toolkit window; the
// render thread owns the GL context, which lives on an X connection of its own. The main thread
// reads the window's X id, frame-buffer configuration, client size and content scale once the
// window is shown and realised (show, size and DPI events, or publishSurface()) and hands them
// over; the render thread takes them at its next pass and makes no toolkit call. A canvas whose
// window is not realised yet is skipped.
#pragma once

#include <wx/glcanvas.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "opengl_directx/QVCanvasPasses.h"
#include "platform/gl/GlxContext.h"


class QVCanvasBase : public wxGLCanvas {
 public:
  QVCanvasBase(wxWindow* parent, wxWindowID id, int const* attribList, wxPoint const& pos, wxSize const& size,
               long style);
  ~QVCanvasBase() override;

  // Main thread: reads the window's state and hands it to the render thread. Called by the
  // canvas's own show, size and DPI events; callers that just showed the window may call it.
  void publishSurface();
  // Main thread: the content scale factor handed over with the size.
  virtual float readContentScale() { return static_cast<float>(GetContentScaleFactor()); }

  // Any thread: whether the render thread may draw into the window.
  bool isRealised() const { return realised_.load(std::memory_order_acquire); }
  // Render thread: true once after the window was painted over by the toolkit (shown again,
  // uncovered, resized), when it needs its picture presented even if nothing in it changed.
  bool takeExposed() { return exposed_.exchange(false, std::memory_order_acq_rel); }
  // Any thread: whether the window was on screen when last handed over. A pass into a window
  // that is not shows nothing and need not be presented.
  bool isOnScreen() const { return onScreen_.load(std::memory_order_acquire); }
  void setPasses(QVCanvasPasses* passes) { passes_.store(passes); }
  GlxContext* glContext() const { return context_.get(); }
  // Main thread, before rendering starts: the canvas whose graphics (textures, shaders) this
  // canvas's context shares, whichever of the two makes its context first. The video mix is a
  // texture drawn on the video canvas and shown by the skin's preview on the skin canvas; a
  // texture of one unshared context names an unrelated texture, or none, in the other. Not
  // owned; it outlives the rendering.
  void shareGraphicsWith(QVCanvasBase* other) { shareGraphicsWith_.store(other); }

 protected:
  struct ClientSize {
    int width;
    int height;
    float contentScale;
  };

  // Render thread: creates the context on the first pass (sharing `shareWith`'s objects, or
  // without one those of the canvas given to shareGraphicsWith when it has a context), makes it
  // current and asks for vblank-paced swaps. False when the pass is to be skipped.
  bool makeCurrent(GlxContext const* shareWith);
  void swapBuffers();
  // Whether the context presents by copying areas of the back buffer (which then keeps its
  // pixels), and that present.
  bool presentsAreas() const;
  void presentAreas(std::vector<QVWindowArea> const& areas);
  void releaseContext();
  // At the process's end: the context is made current nowhere and kept, never destroyed, for the
  // exit to reclaim with everything else.
  void leaveContextToProcessExit();
  bool takeSizeChanged() { return sizeChanged_.exchange(false, std::memory_order_acq_rel); }
  // The size last handed over, or the fallback when the toolkit gave none.
  ClientSize clientSize(int fallbackWidth, int fallbackHeight) const;
  QVCanvasPasses* passes() const { return passes_.load(); }

 private:
  void onSize(wxSizeEvent& event);
  void onShow(wxShowEvent& event);
  void onDpiChanged(wxDPIChangedEvent& event);
  void onPaint(wxPaintEvent& event);

  std::unique_ptr<GlxContext> context_;
  std::atomic<QVCanvasBase*> shareGraphicsWith_{nullptr};
  // What a context is made for; read by the render thread only when it makes one.
  mutable std::mutex targetLock_;
  GlxTarget target_;
  std::atomic<unsigned long> window_{0};
  std::atomic<int> clientWidth_{0};
  std::atomic<int> clientHeight_{0};
  std::atomic<float> contentScale_{1.0f};
  std::atomic<bool> sizeChanged_{false};
  std::atomic<bool> exposed_{true};
  std::atomic<bool> realised_{false};
  std::atomic<bool> onScreen_{false};
  std::atomic<QVCanvasPasses*> passes_{nullptr};
};
