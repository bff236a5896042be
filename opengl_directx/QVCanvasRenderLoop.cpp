#include "opengl_directx/QVCanvasRenderLoop.h"

#include "common/QVLogging.h"
#include "common/QVThread.h"
#include "opengl_directx/QVFramePacer.h"
#include "opengl_directx/QVGLCanvas.h"
#include "opengl_directx/QVTexture.h"
#include "opengl_directx/QVVideoPreviewControl_GL.h"

namespace {
constexpr int kRenderThreadPriority = 5;
}

QVCanvasRenderLoop::QVCanvasRenderLoop(QVGLCanvas* videoCanvas, QVVideoPreviewControl_GL* skinCanvas)
    : videoCanvas_(videoCanvas), skinCanvas_(skinCanvas) {}

QVCanvasRenderLoop::~QVCanvasRenderLoop() { stop(); }

void QVCanvasRenderLoop::start() {
  if (thread_) return;
  stopRendering_.store(false);
  thread_ = std::make_unique<QVThread>(&QVCanvasRenderLoop::threadFunction, this, kRenderThreadPriority, -1,
                                       "renderingInfinite");
}

void QVCanvasRenderLoop::stop() {
  stopRendering_.store(true);
  thread_.reset();
}

void QVCanvasRenderLoop::stopAtProcessEnd() {
  processEnds_.store(true);
  stop();
}

bool QVCanvasRenderLoop::threadFunction(void* loop) {
  if (loop != nullptr) static_cast<QVCanvasRenderLoop*>(loop)->run();
  return true;
}

int QVCanvasRenderLoop::contextCount() const {
  int count = 0;
  if (videoCanvas_ != nullptr && videoCanvas_->glContext() != nullptr) ++count;
  if (skinCanvas_ != nullptr && skinCanvas_->glContext() != nullptr) ++count;
  return count;
}

void QVCanvasRenderLoop::logStats(std::chrono::steady_clock::time_point now) {
  if (statsInterval_.count() <= 0 || now < nextStats_) return;
  nextStats_ = now + statsInterval_;
  QVLOG("render loop: %ld skin passes in %.3f s, %ld skin and %ld video frames presented", skinPasses_.load(),
        std::chrono::duration<double>(now - statsStart_).count(), skinPresented_.load(), videoPresented_.load());
}

void QVCanvasRenderLoop::run() {
  using Clock = QVFramePacer::Clock;
  QVFramePacer pacer;
  statsStart_ = nextStats_ = Clock::now();
  QVTexture::setRenderEngine(kRenderEngineOpenGL, nullptr, nullptr);
  if (videoCanvas_ != nullptr) videoCanvas_->Render(1.0 / 60.0);
  double smoothed = 0.0;
  double skinTime = 0.0;
  Clock::time_point previous{};
  bool first = true;
  long skinPhase = 0;  // the skin is drawn in the passes of this parity
  for (long pass = 0; !stopRendering_.load(); ++pass) {
    Clock::time_point const now = Clock::now();
    double const measured = first ? 0.0 : std::chrono::duration<double>(now - previous).count();
    first = false;
    previous = now;
    smoothed = 0.9 * smoothed + 0.1 * measured;
    skinTime += smoothed;
    int const contextsBefore = contextCount();
    QVTexture::setRenderEngine(kRenderEngineOpenGL, nullptr, nullptr);
    bool drew = false;
    if (skinPassAsked_.exchange(false)) skinPhase = pass % 2;
    if (pass % 2 == skinPhase) {
      if (skinCanvas_ != nullptr) {
        if (skinCanvas_->Render(skinTime)) skinPresented_.fetch_add(1);
        skinPasses_.fetch_add(1);
        drew = true;
      }
      skinTime = 0.0;
    }
    if (skinPassAsked_.load()) {
      // Asked while this pass drew the skin: that frame (the first with the per-frame
      // callback) comes now, not behind a video pass and the wait for the next slot.
      passes_.fetch_add(1);
      continue;
    }
    if (videoCanvas_ != nullptr) {
      bool const presented = videoCanvas_->Render(smoothed);
      if (presented) videoPresented_.fetch_add(1);
      drew = presented || drew;
    } else {
      QVThread::sleep_ms(100);
      drew = true;
    }
    // Making a context (and the first draws in it) can take longer than many frames; that is
    // set-up, not frame time, and would otherwise lead the smoothed time for a second or more.
    if (contextCount() > contextsBefore) previous = Clock::now();
    passes_.fetch_add(1);
    logStats(Clock::now());
    if (drew) {
      pacer.waitForNextSlot();
    } else {
      pacer.passDrewNothing();
    }
  }
  if (skinCanvas_ != nullptr) {
    if (processEnds_.load())
      skinCanvas_->leaveGLToProcessExit();
    else
      skinCanvas_->DeinitGL();
  }
  if (videoCanvas_ != nullptr) videoCanvas_->DeinitGL();
}
