// A frame holding both canvases as the video output window and the main frame will: the
// video canvas at 200 x 120 and the skin canvas, sharing its context, at 160 x 90 below it.
#pragma once

// GLEW has to come before the toolkit's OpenGL canvas header, which includes gl.h.
#include <GL/glew.h>

#include <gtest/gtest.h>
#include <wx/frame.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "opengl_directx/QVCanvasPasses.h"
#include "opengl_directx/QVGLCanvas.h"
#include "opengl_directx/QVVideoPreviewControl_GL.h"
#include "tests/support/gl/GlReadbackHarness.h"

struct CanvasWindow {
  static constexpr int kVideoW = 200, kVideoH = 120, kSkinW = 160, kSkinH = 90;

  explicit CanvasWindow(bool show = true) {
    frame = new wxFrame(nullptr, wxID_ANY, "canvases");
    frame->SetClientSize(kVideoW + 20, kVideoH + kSkinH + 20);
    video = new QVGLCanvas(frame, wxID_ANY, nullptr, wxPoint(0, 0), wxSize(kVideoW, kVideoH), 0);
    skin = new QVVideoPreviewControl_GL(video, frame, wxID_ANY, nullptr, wxPoint(0, kVideoH + 10),
                                        wxSize(kSkinW, kSkinH), 0);
    if (show) showAndRealise();
  }
  ~CanvasWindow() {
    frame->Destroy();
    processToolkitEvents();
  }

  void showAndRealise() {
    frame->Show();
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    auto realised = [this] {
      return video->IsShownOnScreen() && video->GetXWindow() != 0 && skin->IsShownOnScreen() && skin->GetXWindow() != 0;
    };
    while (!realised() && std::chrono::steady_clock::now() < deadline) {
      processToolkitEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    video->publishSurface();
    skin->publishSurface();
  }

  wxFrame* frame;
  QVGLCanvas* video;
  QVVideoPreviewControl_GL* skin;
};

// Passes that run the given functions; the viewport of the last pass of each canvas is kept.
// They present what they draw unless told that a pass drew nothing new, and count the
// canvas's requests for a whole picture.
class FunctionPasses : public QVCanvasPasses {
 public:
  void renderInitial(double, int, int, int) override {}
  void redrawWhole() override { ++wholeRedraws; }
  bool presents() const override { return drewSomething; }
  void setPresentation(QVPresentation p) override { presentation = p; }
  std::vector<QVWindowArea> changedAreas() const override { return areas; }
  void renderMain(double dt, int pass, int outputWidth, int outputHeight) override {
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    lastViewport[pass][0] = viewport[2];
    lastViewport[pass][1] = viewport[3];
    lastOutput[0] = outputWidth;
    lastOutput[1] = outputHeight;
    ++count[pass];
    if (draw[pass]) draw[pass](dt);
  }
  std::function<void(double)> draw[2];
  int lastViewport[2][2] = {{0, 0}, {0, 0}};
  int lastOutput[2] = {0, 0};
  int count[2] = {0, 0};
  bool drewSomething = true;
  int wholeRedraws = 0;
  QVPresentation presentation = QVPresentation::kSwap;
  std::vector<QVWindowArea> areas;  // none: the whole window
};
