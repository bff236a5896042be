/*
 * Plays one clip through two queues of frame pointers. The worker opens the file, decodes into
 * readyFrames_ and deletes what comes back in usedFrames_; the render thread takes due frames,
 * uploads them and returns them. The render thread's clock drives both sides: it decides which
 * frame is due and how far ahead the worker decodes. Opening, stopping and releasing the texture
 * are requested through atomic flags that the other side picks up on its next cycle or pass.
 */
#include "gui_nodes/video/QVVideoSimpleRenderer.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <thread>

#include "common/QVLogging.h"
#include "common/QVThread.h"
#include "gui_nodes/video/QVClipDecoder.h"
#include "opengl_directx/QVTexture.h"

namespace {
constexpr int kWorkerPriority = 0;
constexpr int kReleaseWaits = 10;
constexpr auto kWaitStep = std::chrono::milliseconds(10);
}  // namespace

QVVideoSimpleRenderer::QVVideoSimpleRenderer(std::unique_ptr<QVClipDecoder> decoder, bool startWorker)
    : decoder_(std::move(decoder)) {
  if (startWorker) {
    // Started in the constructor body, when the members the worker uses through this are already
    // initialised.
    thread_ = std::make_unique<QVThread>(&QVVideoSimpleRenderer::workerFunction, this, kWorkerPriority,
                                         kWorkerPeriodMs, "videoSimpleRenderer");
  }
}

QVVideoSimpleRenderer::~QVVideoSimpleRenderer() {
  // If a release was already asked for, there is no wait here. Otherwise the render thread gets 10
  // waits of 10 ms to drop the texture itself.
  if (!releaseRequested_.exchange(true)) {
    for (int i = 0; i < kReleaseWaits && !released_.load(); ++i) std::this_thread::sleep_for(kWaitStep);
  }
  // Not released in time: no pass runs for this item any more; the texture layer defers the
  // GL deletion to the render thread when this thread has no context.
  if (!released_.load()) texture_.reset();
  stopRequested_.store(true);
  if (thread_) {
    thread_->wakeUpNow();
    while (!stopDone_.load() && !thread_->isStopped()) std::this_thread::sleep_for(kWaitStep);
    thread_.reset();
  }
  // Repeated after the join because without a worker thread no cycle may have emptied the queues.
  // The order matters: the first call moves frames to the queue that the second one frees.
  discardReadyFrames();
  freeUsedFrames();
}

bool QVVideoSimpleRenderer::workerFunction(void* renderer) {
  if (renderer != nullptr) static_cast<QVVideoSimpleRenderer*>(renderer)->workerCycle();
  return true;
}

double QVVideoSimpleRenderer::openFile(std::string const& path, double duration, int play) {
  if (path.size() > kMaxPathBytes) {
    QVLOG("*** error: QVVideoSimpleRenderer path of %zu bytes refused (at most %zu)", path.size(), kMaxPathBytes);
    return duration;
  }
  std::lock_guard<std::mutex> lock(requestLock_);
  fileName_ = path;
  requestedPlay_ = play;
  requestedDuration_ = duration;
  // Set last, once path, play state and duration are stored under the lock. A second request
  // before the worker's next cycle replaces the first.
  openRequested_.store(true);
  return duration;
}

void QVVideoSimpleRenderer::playPause(int play) {
  if (loaded_.load()) playing_.store(play != 0);
}

void QVVideoSimpleRenderer::setSizePos(float x, float y, float scaleX, float scaleY, float angle, float alpha) {
  posX_ = x;
  posY_ = y;
  scaleX_ = scaleX;
  scaleY_ = scaleY;
  angle_ = angle;
  alpha_ = alpha;
  sizePosSet_ = true;
}

void QVVideoSimpleRenderer::freeAllGraphicsResourcesInUse() {
  // Neither flag is ever set back, so later updates return at once and the item draws no more.
  releaseRequested_.store(true);
  texture_.reset();
  released_.store(true);
}

// --- Worker ---

void QVVideoSimpleRenderer::workerCycle() {
  if (stopRequested_.load()) {
    if (!stopDone_.load()) {
      discardReadyFrames();
      freeUsedFrames();
      stopDone_.store(true);
    }
    return;
  }
  if (openRequested_.load()) openRequested();
  if (loaded_.load() && !endReached_) decodeAhead();
  freeUsedFrames();
}

void QVVideoSimpleRenderer::openRequested() {
  // Held until the request fields are reset below, so that a request arriving during the open
  // waits and is not wiped by that reset.
  std::lock_guard<std::mutex> lock(requestLock_);
  loaded_.store(false);
  playing_.store(false);
  double length = 0.0;
  if (decoder_ && decoder_->open(fileName_, length)) {
    discardReadyFrames();
    loopCount_ = 0;
    lastShownPts_.store(-1.0);
    clock_.store(0.0);
    // One second before the start, so decodeAhead() finds the first frame missing even at clock 0.
    lastQueuedPts_ = -1.0;
    endReached_ = false;
    fileLength_.store(length);
    double const duration = requestedDuration_ < 0.0 ? length : requestedDuration_;
    duration_.store(duration);
    // For a 10 s file, a request of 25 s loops, while a negative one becomes 10 s and plays once.
    loop_ = duration > length;
    double const rate = decoder_->frameRate();
    frameDuration_.store(rate > 0.0 ? 1.0 / rate : 0.04);
    loaded_.store(true);
    playing_.store(requestedPlay_ != 0);
  } else {
    QVLOG("*** error: QVVideoSimpleRenderer can not open video file '%s'", fileName_.c_str());
  }
  fileName_.clear();
  openRequested_.store(false);
  requestedPlay_ = 0;
  requestedDuration_ = -1.0;
}

void QVVideoSimpleRenderer::decodeAhead() {
  int failedRewinds = 0;
  // With the clock at 2.0 and frames of 0.04 s the limit is 2.5: after stamp 2.44 one more frame,
  // 2.48, is decoded, and then 2.52 is too far. The duration caps the limit near the end.
  while (std::min(clock_.load() + kAheadSeconds, duration_.load()) > lastQueuedPts_ + frameDuration_.load()) {
    if (stopRequested_.load() || openRequested_.load() || endReached_) return;
    Frame* frame = decodeOne();
    if (frame == nullptr) {
      // A rewind that keeps failing would spin here: give the file a few tries a cycle.
      if (endReached_ || ++failedRewinds >= kMaxFailedRewindsPerCycle) return;
      continue;
    }
    readyFrames_.push(frame);
  }
}

// The next frame on the item's own time line, rewinding a looping file at its end; null
// when there is none (the end, a failed rewind or no memory).
QVVideoSimpleRenderer::Frame* QVVideoSimpleRenderer::decodeOne() {
  auto frame = std::make_unique<Frame>();
  frame->width = decoder_->frameWidth();
  frame->height = decoder_->frameHeight();
  std::size_t const bytes = static_cast<std::size_t>(std::max(frame->width, 0)) * std::max(frame->height, 0) * 4;
  frame->pixels.reset(bytes > 0 ? new (std::nothrow) uint8_t[bytes] : nullptr);
  if (!frame->pixels) {
    QVLOG("*** CRITICAL ERROR -- can not allocate memory for the video frames(2) !!!");
    // A picture without size ends decoding until the next open, whereas a memory shortage leaves
    // the flag false and is tried again.
    endReached_ = bytes == 0;
    return nullptr;
  }
  double pts = 0.0;
  if (!decoder_->nextFrame(frame->pixels.get(), &pts, -1)) {
    if (!loop_) {
      endReached_ = true;
      return nullptr;
    }
    if (!decoder_->nextFrame(frame->pixels.get(), &pts, 0)) {
      QVLOG("*** ERROR -- can not read rewinded frame !!!");
      return nullptr;
    }
    // Counted only once the rewound frame was read, so failed tries do not shift the time line.
    ++loopCount_;
  }
  // For a 10 s file whose first frame is at 0.5, a frame read at 0.54 in the second repeat gets 20
  // + 0.54 - 0.5 = 20.04.
  frame->pts = loopCount_ * fileLength_.load() + pts - decoder_->firstFramePts();
  frame->loopIndex = loopCount_;
  lastQueuedPts_ = frame->pts;
  return frame.release();
}

void QVVideoSimpleRenderer::discardReadyFrames() {
  Frame* frame = nullptr;
  while (readyFrames_.try_dequeue(frame)) usedFrames_.push(frame);
}

void QVVideoSimpleRenderer::freeUsedFrames() {
  Frame* frame = nullptr;
  while (usedFrames_.try_dequeue(frame)) delete frame;
}

// --- Render thread ---

void QVVideoSimpleRenderer::updateFromRenderThread(double dt, int, float, float, int skipUpdate, int skipDraw) {
  if (releaseRequested_.load()) {
    if (!released_.load()) {
      texture_.reset();
      released_.store(true);
    }
    return;
  }
  if (skipUpdate == 0) {
    if (!texture_) texture_.reset(QVTexture::createTexture(1, 1.0f));
    if (!texture_) return;
    if (playing_.load()) {
      showDueFrame(skipDraw);
      // The clock advances even when no frame was ready. Frames that arrive late are then due at
      // once and are caught up one per pass.
      double const clock = clock_.load() + dt;
      clock_.store(clock);
      if (clock >= duration_.load()) playing_.store(false);
    }
  }
  if (skipDraw != 0 || !texture_) return;
  if (sizePosSet_) {
    texture_->drawFull(posX_, posY_, scaleX_, scaleY_, angle_, alpha_, 0, false);
  } else {
    alpha_ = 1.0f;
    texture_->drawFull(0, 0, 1, 1, 0, 1, 0, false);
  }
}

// At most one frame a pass, in decoding order: none is skipped.
void QVVideoSimpleRenderer::showDueFrame(int skipDraw) {
  if (clock_.load() <= lastShownPts_.load() + frameDuration_.load()) return;
  Frame* frame = nullptr;
  if (!readyFrames_.try_dequeue(frame)) return;
  // Also done when drawing is skipped: the frame is used up without an upload, so the clip keeps
  // its pace while hidden.
  lastShownPts_.store(frame->pts);
  if (skipDraw == 0 && texture_->initWithOrRefreshData(frame->pixels.get(), frame->width, frame->height,
                                                       kPixelFormatBGRA, 0) == 0) {
    QVLOG("*** error: initWithOrRefreshData: can not refresh data");
    // The caller tests texture_ again before drawing, and the next updating pass makes a new one.
    texture_.reset();
  }
  usedFrames_.push(frame);
}
