// QVVideoWindow: the video output window. A tool window floating over the main window that
// holds the video canvas and its "Fullscreen" button; full screen covers the display the
// window is on. The user's close box only hides it (rendering goes on); the window goes
// with the main window's close, after the render thread is joined. Whoever shows or hides it
// (the close box, a setting, the video buttons), its owner hears of it.
// Main thread only: the render thread touches the canvas's GL state, never this window.
#pragma once

#include <wx/frame.h>

#include <functional>
#include <vector>

#include "gui_nodes/video/QVVideoWindowControl.h"
#include "opengl_directx/QVGLCanvas.h"

class wxButton;

// Where a window whose top-left corner is `corner` goes so that the corner lies on one of
// `displays`: unchanged when it already does, else the nearest point of the nearest display.
// Unchanged with no displays.
wxPoint clampOntoDisplays(wxPoint const& corner, std::vector<wxRect> const& displays);

class QVVideoWindow : public wxFrame, public QVVideoWindowPlacement, public QVFullScreenSwitch {
 public:
  static constexpr int kFullScreenButtonId = 13003;
  static constexpr int kRefreshCommand = 128;

  // onShownChanged runs after every change between shown and hidden, with the new state.
  QVVideoWindow(wxWindow* parent, wxString const& title, std::function<void(bool shown)> onShownChanged);

  QVGLCanvas* videoCanvas() const { return canvas_; }
  wxButton* fullScreenButton() const { return button_; }

  void GetVideoWindowPos(int& x, int& y, int& w, int& h, int& fullScreen) const override;
  void SetVideoWindowPos(int x, int y, int w, int h) override;
  bool isShown() const override { return IsShown(); }
  void showWindow(bool show) override { Show(show); }
  // The canvas learns of its window's showing and hiding, which the toolkit tells only the
  // window itself, so that the render loop presents nothing into a hidden window.
  bool Show(bool show = true) override;

  bool isFullScreen() const override { return fullScreen_; }
  void toggleFullScreen() override;

 private:
  void OnClose(wxCloseEvent& event);

  QVGLCanvas* canvas_ = nullptr;  // children, owned by the toolkit
  wxButton* button_ = nullptr;
  std::function<void(bool shown)> onShownChanged_;
  bool fullScreen_ = false;
};
