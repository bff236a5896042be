// QVVideoSourceRenderer: a deck's picture. A worker thread ("videoSourceRenderer", every
// 25 ms while playing) keeps a ring of decoded frames just ahead of the deck's audio play
// position; on every video pass the render thread uploads the frame nearest to that
// position into the frame texture. The video has no clock of its own: it follows the deck's
// position through pitch, scratching, loops and seeks.
//
// Threads: constructed, called (renderToTexture) and deleted on the render thread; the
// worker runs workerCycle(); the decoder's seek announcement comes from the deck's thread.
// The decoder's "opened" bit starts playback on the next pass, "closed" stops it. The
// renderer owns its textures, its ring and its decoder view; not the deck.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>

#include "gui_nodes/video/QVDeckVideo.h"
#include "gui_nodes/video/QVVideoFrameRing.h"

class QVAudioSignalSource;
class QVThread;
class QVTexture;
class QVVideoFrameDecoder;

class QVVideoSourceRenderer : public QVDeckVideo {
 public:
  static constexpr double kLookAheadSeconds = 0.5;
  static constexpr double kLookAheadCDGSeconds = 0.15;
  static constexpr double kShownWithinSeconds = 1.0;
  static constexpr int kMaxAttemptsPerCycle = 64;
  static constexpr int kWorkerPeriodMs = 25;
  static constexpr double kPositionRate = 44100.0;
  static constexpr int kTextureTag = 1;
  static constexpr int kRenderTargetTag = 2;
  // The most a renderer's ring holds: at 1080p 32 frames, over a second at 30 frames a second.
  static constexpr std::size_t kRingBudgetBytes = std::size_t{256} << 20;
  using TextureCreatedCallback = void (*)(QVVideoSourceRenderer*);

  // Without a decoder the renderer logs once and shows nothing (videoWidth() -1).
  QVVideoSourceRenderer(int id, int useOpenGL, QVAudioSignalSource* source,
                        std::unique_ptr<QVVideoFrameDecoder> decoder, TextureCreatedCallback textureCreated);
  ~QVVideoSourceRenderer() override;
  QVVideoSourceRenderer(QVVideoSourceRenderer const&) = delete;
  QVVideoSourceRenderer& operator=(QVVideoSourceRenderer const&) = delete;

  // Ring entries for a renderer number and picture: what the look-ahead and the second the
  // picture may trail the position span at `framesPerSecond` (0: unknown), at most 128 for the
  // decks and 20 for others, and no more than `budgetBytes` hold.
  static int ringSizeFor(int id, std::size_t bytesPerFrame, double framesPerSecond,
                         std::size_t budgetBytes = kRingBudgetBytes);

  // QVDeckVideo, render thread.
  bool renderToTexture() override;
  int videoWidth() override;
  QVTexture* frameTexture() override { return texture_.get(); }
  QVTexture* effectTexture() override { return renderTarget_.get(); }
  bool isPlaying() override { return playing_.load(); }
  int useOpenGL() const { return useOpenGL_; }

  // Render thread. With a null decoder they do nothing.
  void startPlayback();
  void stopPlayback();
  // Main thread, before the first pass: the scale new textures get (the skin's display scale).
  void setTextureScale(std::function<float()> scale) { textureScale_ = std::move(scale); }
  // Before playback starts: the bytes the ring may hold (tests shrink it to small pictures).
  void setRingBudgetBytes(std::size_t bytes) { ringBudgetBytes_ = bytes; }

  // Seconds: the deck's position and length (0 and -1 without a deck).
  void positionAndLength(double& pos, double& len) const;
  // The worker's cycle; tests run it directly instead of through the worker thread.
  void workerCycle();
  // Without starting the worker: what startPlayback prepares (tests drive the cycle).
  void startPlaybackWithoutWorker();

  int selfId() const { return selfId_; }
  double lastShownPts() const { return lastShownPts_; }
  QVVideoFrameRing const& ring() const { return ring_; }

 private:
  static bool workerFunction(void* renderer);
  static void onAnnounceSeek(void* renderer, float seconds, int flag);
  void prepareRing();
  static constexpr int kDecodeFailed = -1;
  static constexpr int kRingFull = -2;
  int decodeInto(int seekSample, double pos, double& pts);
  int seekSampleFor(double pos, double previous, bool cdg);
  bool uploadNearestFrame(bool cdg);
  void makeTextures(bool& created);

  int selfId_;
  int useOpenGL_;
  QVAudioSignalSource* source_;
  std::unique_ptr<QVVideoFrameDecoder> decoder_;
  TextureCreatedCallback textureCreated_;
  std::function<float()> textureScale_;
  std::size_t ringBudgetBytes_ = kRingBudgetBytes;
  std::unique_ptr<QVTexture> texture_;
  std::unique_ptr<QVTexture> renderTarget_;
  std::unique_ptr<QVThread> thread_;
  QVVideoFrameRing ring_;
  std::atomic<bool> playing_{false};
  std::atomic<bool> seekAnnounced_{false};
  double lastShownPts_ = -1.0;  // render thread
  int frameWidth_ = 0;          // the ring's picture size, set before the worker starts
  int frameHeight_ = 0;
  // Worker only.
  int writeIndex_ = -1;
  double lastSourcePos_ = -1.0;
  bool decodedOnce_ = false;
};
