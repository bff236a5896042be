// QVVideoFrameDecoder: what a deck's video renderer needs of the deck's video decoder: the
// open/close hand-shake word, the picture size and rate, CD+G, and pictures on request.
// Threads: the hand-shake word is shared by the deck's streaming thread (which sets bits) and
// the render thread (which clears them); the picture calls run on the renderer's worker.
#pragma once

#include <atomic>
#include <cstdint>

class QVVideoFrameDecoder {
 public:
  static constexpr uint32_t kOpened = 0x80;
  static constexpr uint32_t kClosed = 0x100;
  using SeekCallback = void (*)(void* user, float seconds, int flag);

  virtual ~QVVideoFrameDecoder() = default;
  virtual std::atomic<uint32_t>& handshake() = 0;
  // The renderer is going away: the decoder must not wait for it any more.
  virtual void setRendererGone() = 0;
  // A video pass looked at the hand-shake word: the decoder may wait for the render side.
  virtual void noteRenderPass() {}
  virtual int sampleRate() = 0;
  virtual int frameWidth() = 0;
  virtual int frameHeight() = 0;
  virtual double firstFramePts() = 0;
  // Pictures a second; 0 when the decoder cannot tell.
  virtual double frameRate() { return 0.0; }
  virtual bool isCDG() = 0;
  // frameWidth() x frameHeight() x 4 bytes of B,G,R,A into `picture`, and its time in
  // seconds; with seekSample >= 0 the picture due at that sound position.
  virtual bool nextFrame(void* picture, double* pts, int seekSample) = 0;
  virtual void setSeekAnnouncement(SeekCallback callback, void* user) = 0;
};
