#include "opengl_directx/QVCanvasBase.h"

#include <wx/dcclient.h>

#include <vector>

#include "common/QVLogging.h"
#include "gui/QVMainThread.h"
#include "opengl_directx/QVBulkLines.h"
#include "opengl_directx/QVGLDeferredDeletes.h"
#include "opengl_directx/QVTextureOpenGL.h"
#include "platform/gl/ToolkitConnectionGuard.h"

QVCanvasBase::QVCanvasBase(wxWindow* parent, wxWindowID id, int const* attribList, wxPoint const& pos,
                           wxSize const& size, long style)
    : wxGLCanvas(parent, id, attribList, pos, size, style, "MainGL") {
  Bind(wxEVT_SIZE, &QVCanvasBase::onSize, this);
  Bind(wxEVT_SHOW, &QVCanvasBase::onShow, this);
  Bind(wxEVT_DPI_CHANGED, &QVCanvasBase::onDpiChanged, this);
  Bind(wxEVT_PAINT, &QVCanvasBase::onPaint, this);
  Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
}

// The render loop releases the context (DeinitGL) before the window goes. A context still held
// here is destroyed on the main thread; GLX defers that while another thread has it current.
QVCanvasBase::~QVCanvasBase() = default;

void QVCanvasBase::publishSurface() {
  assertMainThread("QVCanvasBase::publishSurface");
  wxSize const size = GetClientSize();
  clientWidth_.store(size.x);
  clientHeight_.store(size.y);
  contentScale_.store(readContentScale());
  bool const onScreen = IsShownOnScreen();
  onScreen_.store(onScreen, std::memory_order_release);
  bool shown = onScreen && GetXWindow() != 0 && GetGLXFBConfig() != nullptr;
  if (shown) {
    void* const display = wxGetX11Display();
    guardToolkitConnection(display);
    GlxTarget target = glxTargetOf(display, GetGLXFBConfig(), GetXWindow());
    shown = !target.displayName.empty();
    if (shown) {
      window_.store(target.window);
      std::lock_guard<std::mutex> hold(targetLock_);
      target_ = std::move(target);
    }
  }
  sizeChanged_.store(true, std::memory_order_release);
  exposed_.store(true, std::memory_order_release);
  // A hidden canvas keeps its window and context: the render thread may go on drawing into it,
  // as it does into the skin canvas hidden by a move between parents.
  if (shown) realised_.store(true, std::memory_order_release);
}

void QVCanvasBase::onSize(wxSizeEvent& event) {
  event.Skip();
  publishSurface();
}

void QVCanvasBase::onShow(wxShowEvent& event) {
  event.Skip();
  publishSurface();
}

void QVCanvasBase::onDpiChanged(wxDPIChangedEvent& event) {
  event.Skip();
  publishSurface();
}

void QVCanvasBase::onPaint(wxPaintEvent&) {
  wxPaintDC open(this);
  exposed_.store(true, std::memory_order_release);
}

bool QVCanvasBase::makeCurrent(GlxContext const* shareWith) {
  if (!isRealised()) return false;
  unsigned long const window = window_.load();
  if (!context_) {
    GlxTarget target;
    {
      std::lock_guard<std::mutex> hold(targetLock_);
      target = target_;
    }
    if (shareWith == nullptr) {
      // Both canvases' contexts are made on the render thread: the other's is there or not.
      if (QVCanvasBase* other = shareGraphicsWith_.load()) shareWith = other->glContext();
    }
    context_ = GlxContext::create(target, shareWith);
    if (!context_) return false;
    if (!context_->makeCurrent(window)) return false;
    // Without vblank (Xvfb, vblank_mode=0) this is not honoured; the loop's limiter caps then.
    if (!context_->setSwapInterval(window, 1)) QVLOG("OpenGL: swap interval 1 is not offered");
  } else if (!context_->makeCurrent(window)) {
    return false;
  }
  QVGLDeferredDeletes::deleteQueued();
  return true;
}

void QVCanvasBase::swapBuffers() {
  if (context_) context_->swapBuffers(window_.load());
}

bool QVCanvasBase::presentsAreas() const { return context_ && context_->copiesRegions(); }

void QVCanvasBase::presentAreas(std::vector<QVWindowArea> const& areas) {
  if (!context_) return;
  unsigned long const window = window_.load();
  for (QVWindowArea const& area : areas) context_->copyRegion(window, area.x, area.y, area.width, area.height);
}

void QVCanvasBase::releaseContext() {
  if (context_) context_->release();
  context_.reset();
  if (GlxContext::liveContexts() > 0) return;
  // The share group's objects went with its last context: a name kept for later would name
  // nothing, or another object, in the next group.
  QVGLDeferredDeletes::forgetQueued();
  QVTextureOpenGL::forgetMaskingPrograms();
  forgetBulkLinesProgram();
}

void QVCanvasBase::leaveContextToProcessExit() {
  if (!context_) return;
  context_->release();
  // Held from a pointer that is never freed: the process's exit takes it, and a leak check at
  // exit still finds it reachable.
  static auto* const kept = new std::vector<std::unique_ptr<GlxContext>>();
  static std::mutex keptLock;
  std::lock_guard<std::mutex> hold(keptLock);
  kept->push_back(std::move(context_));
}

QVCanvasBase::ClientSize QVCanvasBase::clientSize(int fallbackWidth, int fallbackHeight) const {
  int const w = clientWidth_.load();
  int const h = clientHeight_.load();
  if (w <= 0 || h <= 0) return {fallbackWidth, fallbackHeight, contentScale_.load()};
  return {w, h, contentScale_.load()};
}
