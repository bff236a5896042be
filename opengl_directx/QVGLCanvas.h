// QVGLCanvas: the video canvas of the video output window, drawn on every pass of the render
// loop at its client size in pixels. Its size is handed over by the main thread and taken at
// the next pass into videoCanvasSize(), which both passes use as the output size.
// Constructed and its events handled on the main thread; InitGL, Render and DeinitGL on the
// render thread.
#pragma once

#include "opengl_directx/QVCanvasBase.h"

// The full-screen switch of the window holding the video canvas (main thread).
class QVFullScreenSwitch {
 public:
  virtual ~QVFullScreenSwitch() = default;
  virtual bool isFullScreen() const = 0;
  virtual void toggleFullScreen() = 0;
};

class QVGLCanvas : public QVCanvasBase {
 public:
  static constexpr int kBlankCursorMinWidth = 800;

  QVGLCanvas(wxWindow* parent, wxWindowID id, int const* attribList, wxPoint const& pos, wxSize const& size,
             long style);
  ~QVGLCanvas() override;

  void InitGL();
  void DeinitGL();
  // One video pass; skipped while the window is not realised. While the window is off screen
  // (hidden by the user) the mix is still composed, for the skin's preview, but nothing is
  // presented; a pass whose passes drew nothing new presents nothing either. True when the
  // pass presented a frame.
  bool Render(double dt);

  void setFullScreenSwitch(QVFullScreenSwitch* fullScreen) { fullScreen_ = fullScreen; }
  // Render thread: true once the first pass made the context the skin canvas shares.
  bool initialised() const { return initialised_.load(std::memory_order_acquire); }

 private:
  void onVideoSize(wxSizeEvent& event);
  void onKeyDown(wxKeyEvent& event);
  void onEnter(wxMouseEvent& event);
  void onLeave(wxMouseEvent& event);
  void onDoubleClick(wxMouseEvent& event);

  std::atomic<bool> initialised_{false};
  QVFullScreenSwitch* fullScreen_ = nullptr;
};
