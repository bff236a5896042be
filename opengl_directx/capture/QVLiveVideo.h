// QVLiveVideo: the live picture and sound from a capture card. It listens for cards through a
// capture-card discovery (QVCaptureCard.h); the first card that arrives while none is known
// is started in the display mode matching the wanted format, later ones wait in the list.
// Captured pictures reach the render thread through a hand-over (QVLiveFrameExchange) and are
// uploaded into a texture the video pass draws over the whole output; captured sound is kept
// as 44100 Hz stereo floats behind the mixer's source interface.
//
// Threads: made and deleted on the render thread (which also uploads and owns the texture);
// card arrivals, removals, frames and format changes come on the backend's threads, the
// device list under its own lock; GetSamples on the audio thread (no lock: the sound ring has
// the capture thread as its one producer and the audio thread as its one consumer).
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "dsp/mixer/QVAudioSignalSource.h"
#include "opengl_directx/capture/QVCaptureCard.h"
#include "opengl_directx/capture/QVLiveFrameExchange.h"

class QVCaptureDevice;
class QVRingBuffer;
class QVTexture;

class QVLiveVideo : public QVAudioSignalSource, private QVCaptureCardListener {
 public:
  static constexpr int kSoundRingBytes = 35280;
  static constexpr int kTextureKind = 1;

  QVLiveVideo(int selfId, int useOpenGL, int wantedWidth, int wantedHeight, double wantedFps, bool wantedInterlaced,
              std::unique_ptr<QVCaptureCardDiscovery> discovery);
  ~QVLiveVideo() override;
  QVLiveVideo(QVLiveVideo const&) = delete;
  QVLiveVideo& operator=(QVLiveVideo const&) = delete;

  // Render thread: uploads the newest captured picture; true when there was a new one.
  bool renderToTexture();
  // Render thread: null until a picture was uploaded.
  QVTexture* texture() const { return texture_.get(); }

  // Any thread: how many cards are listed, and whether this card captures.
  int deviceCount();
  bool isCapturing(QVCaptureCard const* card);

  // The mixer's source interface.
  void GetSamples(float* samples, int frames) override;
  void GetSamplesShort(short*, int) override {}
  float GetCurrentBPM() override { return -1.0f; }
  int GetCurrentPos() override { return -1; }
  int GetLength() override { return -1; }
  void BeforeGetSamples(int) override {}

  // For the capture devices (capture threads).
  QVLiveFrameExchange& frames() { return frames_; }
  void putCapturedSound(float const* stereo, int frames);
  // The sound stored so far (not what comes after) is dropped before the next take.
  void clearSound() { discardUpTo_.store(bytesPut_.load(std::memory_order_acquire), std::memory_order_release); }

 private:
  void cardArrived(std::shared_ptr<QVCaptureCard> card) override;
  void cardRemoved(QVCaptureCard* card) override;

  int selfId_;
  int useOpenGL_;
  int wantedWidth_;
  int wantedHeight_;
  double wantedFps_;
  bool wantedInterlaced_;
  QVLiveFrameExchange frames_;
  QVLiveFrame uploading_;  // render thread
  std::unique_ptr<QVTexture> texture_;
  std::unique_ptr<QVRingBuffer> soundRing_;
  // Byte counts since construction: the ring is cleared from the consumer's side, up to the
  // count put when the clear was asked for, so a block being put meanwhile is kept whole.
  std::atomic<int64_t> bytesPut_{0};
  std::atomic<int64_t> discardUpTo_{0};
  int64_t bytesTaken_ = 0;  // audio thread
  std::mutex devicesLock_;
  std::vector<std::unique_ptr<QVCaptureDevice>> devices_;
  std::unique_ptr<QVCaptureCardDiscovery> discovery_;
};
