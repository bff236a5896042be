// GLEW has to come before the toolkit's OpenGL canvas header, which includes gl.h.
#include <GL/glew.h>

#include "opengl_directx/QVVideoPreviewControl_GL.h"


#include "common/QVLogging.h"
#include "opengl_directx/QVCanvasPasses.h"
#include "opengl_directx/QVGL2D.h"
#include "opengl_directx/QVGLCanvas.h"
#include "opengl_directx/QVGLExtensions.h"
#include "opengl_directx/RetinaHelper.h"

// wxWANTS_CHARS is added to the caller's style so that keys such as Tab and Enter reach this
// window instead of being used for dialog navigation.
QVVideoPreviewControl_GL::QVVideoPreviewControl_GL(QVGLCanvas* videoCanvas, wxWindow* parent, wxWindowID id,
                                                   int const* attribList, wxPoint const& pos, wxSize const& size,
                                                   long style)
    : QVCanvasBase(parent, id, attribList, pos, size, style | wxWANTS_CHARS),
      videoCanvas_(videoCanvas),
      retinaHelper_(std::make_unique<RetinaHelper>(this)) {
  retinaHelper_->setViewWantsBestResolutionOpenGLSurface(true);
  for (auto type : {wxEVT_KEY_DOWN, wxEVT_KEY_UP, wxEVT_CHAR}) Bind(type, &QVVideoPreviewControl_GL::passEventUp, this);
  for (auto type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEFT_DCLICK, wxEVT_MIDDLE_DOWN, wxEVT_MIDDLE_UP,
                    wxEVT_MIDDLE_DCLICK, wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP, wxEVT_RIGHT_DCLICK, wxEVT_AUX1_DOWN,
                    wxEVT_AUX1_UP, wxEVT_AUX1_DCLICK, wxEVT_AUX2_DOWN, wxEVT_AUX2_UP, wxEVT_AUX2_DCLICK, wxEVT_MOTION,
                    wxEVT_LEAVE_WINDOW, wxEVT_ENTER_WINDOW, wxEVT_MOUSEWHEEL, wxEVT_MAGNIFY}) {
    Bind(type, &QVVideoPreviewControl_GL::passEventUp, this);
  }
}

QVVideoPreviewControl_GL::~QVVideoPreviewControl_GL() = default;

// Takes ownership and destroys the previous helper. Null is allowed: readContentScale then reports
// 1.
void QVVideoPreviewControl_GL::setRetinaHelper(std::unique_ptr<RetinaHelper> helper) {
  retinaHelper_ = std::move(helper);
}

float QVVideoPreviewControl_GL::readContentScale() {
  return retinaHelper_ ? retinaHelper_->getBackingScaleFactor() : 1.0f;
}

// The skin's input is handled by the main frame: one level up.
void QVVideoPreviewControl_GL::passEventUp(wxEvent& event) {
  // Key and mouse events normally stop at the window they occur in. One level lets them reach the
  // parent and no further, and Skip is needed as well, or the event would count as handled here.
  event.ResumePropagation(1);
  event.Skip();
}

// If the context cannot be made current, initialised_ stays false and the next Render tries again.
void QVVideoPreviewControl_GL::InitGL(GlxContext const* shared) {
  if (!makeCurrent(shared)) return;
  ClientSize const size = clientSize(40, 30);
  // The viewport is in pixels: a client width of 640 at a backing scale of 2 gives 1280.
  glViewport(0, 0, static_cast<int>(size.width * backingScale_), static_cast<int>(size.height * backingScale_));
  // The cast keeps the fraction: 800 by 600 gives 1.33, where integer division would give 1.
  glSetDrawingDefaults(static_cast<double>(size.width) / size.height, 1.0);
  glClearDepth(1.0);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
  glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
  initialised_ = true;
}

void QVVideoPreviewControl_GL::DeinitGL() {
  releaseContext();
  // With the flag cleared, a later Render goes through InitGL again.
  initialised_ = false;
}

void QVVideoPreviewControl_GL::leaveGLToProcessExit() {
  leaveContextToProcessExit();
  initialised_ = false;
}

// Returns true only if this pass put something on the window. The first call sets up GL; later
// ones just make the context current.
bool QVVideoPreviewControl_GL::Render(double dt) {
  if (!initialised_) {
    // Waits until the video canvas has its context, because that is the one InitGL is given to
    // share with.
    if (videoCanvas_ != nullptr && videoCanvas_->glContext() == nullptr) return false;
    InitGL(videoCanvas_ != nullptr ? videoCanvas_->glContext() : nullptr);
    if (!initialised_) return false;
  } else if (!makeCurrent(nullptr)) {
    return false;
  }
  // GLEW looks up its functions through the current context, so this comes after the context has
  // been made current.
  initGlewLibrary();
  bool const resized = takeSizeChanged();
  // resized holds for this pass only. swapDue_ carries the need for a swap over passes that return
  // early.
  swapDue_ = swapDue_ || resized;
  if (resized) {
    ClientSize const size = clientSize(40, 30);
    // The new scale is stored and announced before the viewport is set and the passes draw, so
    // both work with the new value.
    if (size.contentScale != backingScale_) {
      backingScale_ = size.contentScale;
      if (scaleChangedCallback_ != nullptr) scaleChangedCallback_(backingScale_, scaleChangedContext_);
    }
    glViewport(0, 0, static_cast<int>(size.width * backingScale_), static_cast<int>(size.height * backingScale_));
    QVLOG("QVVideoPreviewControl_GL size changed w=%d, h=%d", size.width, size.height);
  }
  QVCanvasPasses* const drawing = passes();
  // Presenting by copies keeps the back buffer, so a pass may bring up to date only what
  // changed and the window gets only that. The driver takes a new window size only at a swap
  // (a copy of the new size from the old buffer would fail), so the first pass after one that
  // presents swaps, though passes that present nothing come between.
  bool const areas = presentsAreas();
  bool const byAreas = !swapDue_ && areas;
  if (drawing != nullptr) {
    drawing->setPresentation(byAreas ? QVPresentation::kAreas
                             : areas ? QVPresentation::kSwapOnce
                                     : QVPresentation::kSwap);
    drawing->renderMain(dt, 0, videoCanvasSize().width.load(), videoCanvasSize().height.load());
    // Returning here leaves swapDue_ set and does not call presented, so a pending swap waits for
    // a pass that presents.
    if (!drawing->presents()) return false;
  } else {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  if (byAreas) {
    std::vector<QVWindowArea> areas = drawing != nullptr ? drawing->changedAreas() : std::vector<QVWindowArea>{};
    // An empty list stands for the whole window, in pixels. This also covers drawing without
    // passes, where the whole buffer was just cleared.
    if (areas.empty()) {
      ClientSize const size = clientSize(40, 30);
      areas.push_back({0, 0, static_cast<int>(size.width * backingScale_), static_cast<int>(size.height * backingScale_)});
    }
    presentAreas(areas);
  } else {
    swapBuffers();
    swapDue_ = false;
  }
  // Reported only after the swap or the copies have been made.
  if (drawing != nullptr) drawing->presented();
  return true;
}
