// QVVideoSimpleRenderer: the player of a video clip used as an overlay. It has its own
// clock: a worker thread ("videoSimpleRenderer", every 80 ms) opens the file and decodes
// frames half a second ahead of the clock into a lock-free queue; the render thread takes
// one frame per pass once the clock passes its time stamp, uploads it and draws it. When the
// asked duration is longer than the file, the file loops and the time stamps go on across
// the rewinds (a 10 s file: 10 + t, 20 + t ...); playback stops when the clock reaches the
// duration.
//
// Threads: openFile, playPause, setSizePos, updateFromRenderThread and
// freeAllGraphicsResourcesInUse on the render thread; the worker owns the decoder and the
// frames until it queues them; the render thread owns the texture. Frames go back to the
// worker to be freed. The destructor may run on any thread: it asks the render thread to
// release the texture (100 ms at most), then stops and joins the worker.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "common/QVLockFreeQueue.h"
#include "gui_nodes/video/QVClipDecoder.h"

class QVTexture;
class QVThread;

class QVVideoSimpleRenderer {
 public:
  static constexpr double kAheadSeconds = 0.5;
  static constexpr int kWorkerPeriodMs = 80;
  static constexpr std::size_t kMaxPathBytes = 2047;
  static constexpr int kMaxFailedRewindsPerCycle = 3;

  // startWorker false leaves the cycle to the caller (tests).
  explicit QVVideoSimpleRenderer(std::unique_ptr<QVClipDecoder> decoder, bool startWorker = true);
  ~QVVideoSimpleRenderer();
  QVVideoSimpleRenderer(QVVideoSimpleRenderer const&) = delete;
  QVVideoSimpleRenderer& operator=(QVVideoSimpleRenderer const&) = delete;

  // Asks the worker to open `path` at its next cycle; a negative duration plays the file
  // once. A path longer than kMaxPathBytes is refused and logged. Returns the duration.
  double openFile(std::string const& path, double duration, int play);
  // Ignored while no file is loaded.
  void playPause(int play);
  void setSizePos(float x, float y, float scaleX, float scaleY, float angle, float alpha);
  void updateFromRenderThread(double dt, int opengl, float width, float height, int skipUpdate, int skipDraw);
  void freeAllGraphicsResourcesInUse();
  void workerCycle();

  bool isLoaded() const { return loaded_.load(); }
  bool isPlaying() const { return playing_.load(); }
  bool isOpening() const { return openRequested_.load(); }
  // Set once the destructor asked the render thread to release the texture.
  bool isReleaseRequested() const { return releaseRequested_.load(); }
  double clock() const { return clock_.load(); }
  double lastShownPts() const { return lastShownPts_.load(); }
  double duration() const { return duration_.load(); }
  QVTexture* texture() const { return texture_.get(); }

 private:
  struct Frame {
    std::unique_ptr<uint8_t[]> pixels;
    int width = 0;
    int height = 0;
    double pts = 0.0;
    int loopIndex = 0;
  };

  static bool workerFunction(void* renderer);
  void openRequested();
  void decodeAhead();
  Frame* decodeOne();
  void discardReadyFrames();
  void freeUsedFrames();
  void showDueFrame(int skipDraw);

  std::unique_ptr<QVClipDecoder> decoder_;
  std::unique_ptr<QVTexture> texture_;
  QVLockFreeQueue<Frame*> readyFrames_;
  QVLockFreeQueue<Frame*> usedFrames_;
  std::unique_ptr<QVThread> thread_;
  std::atomic<bool> stopRequested_{false};
  std::atomic<bool> stopDone_{false};
  std::atomic<bool> releaseRequested_{false};
  std::atomic<bool> released_{false};
  std::atomic<bool> loaded_{false};
  std::atomic<bool> playing_{false};
  std::atomic<double> fileLength_{-1.0};
  std::atomic<double> duration_{-1.0};
  std::atomic<double> clock_{-1.0};  // written by the render thread, read by the worker
  std::atomic<double> frameDuration_{0.04};
  std::atomic<double> lastShownPts_{-1.0};  // reset by the worker at an open

  // The open request, from the render thread to the worker.
  std::mutex requestLock_;
  std::atomic<bool> openRequested_{false};
  std::string fileName_;
  int requestedPlay_ = 0;
  double requestedDuration_ = -1.0;

  // Worker only.
  double lastQueuedPts_ = -1.0;
  bool loop_ = false;
  int loopCount_ = 0;
  bool endReached_ = false;

  // Render thread only.
  bool sizePosSet_ = false;
  float posX_ = 0, posY_ = 0, scaleX_ = 1, scaleY_ = 1, angle_ = 0, alpha_ = 1;
};
