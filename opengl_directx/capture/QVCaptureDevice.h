// QVCaptureDevice: one capture card of the live input: its display modes, the choice of the
// mode that matches the wanted format, starting and stopping capture, format changes, and
// every captured frame converted to B,G,R(,A) for the render thread and its sound to
// 44100 Hz stereo floats for the live input's ring.
//
// Threads: made, started and stopped by the live input under its device lock; the frame
// and format callbacks run on the card's thread.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "opengl_directx/capture/QVCaptureCard.h"

class QVLiveVideo;
class QVYuvTables;

class QVCaptureDevice : public QVCaptureInputCallback {
 public:
  static constexpr int kCaptureSampleRate = 48000;
  static constexpr int kAudioChunkFrames = 48000;
  static constexpr double kRateTolerance = 0.01;

  QVCaptureDevice(std::shared_ptr<QVCaptureCard> card, QVLiveVideo& owner);
  ~QVCaptureDevice() override;

  bool init();
  // The first mode of exactly that size and interlacing whose rate is within kRateTolerance; -1 when none.
  int modeIndexFor(int width, int height, double fps, bool interlaced) const;
  bool startCapture(int modeIndex);
  void stopCapture();

  bool capturing() const { return capturing_.load(); }
  bool supportsFormatDetection() const { return supportsFormatDetection_; }
  std::string const& name() const { return name_; }
  std::string modeName(int modeIndex) const;
  QVCaptureCard* card() const { return card_.get(); }

  // The nominal rate of a display mode code; 0 for codes not in the table.
  static double nominalRate(uint32_t modeCode);
  static double modeRate(QVCaptureDisplayMode const& mode);

  void formatChanged(QVCaptureFormatChange const& change, QVCaptureDisplayMode const& mode) override;
  void frameArrived(QVCaptureVideoFrame const& frame, QVCaptureAudioPacket const* packet) override;

 private:
  bool enableVideo(QVCaptureDisplayMode const& mode, uint32_t pixelFormat);
  bool enableAudio(char const* errorText);
  void takeSound(QVCaptureAudioPacket const& packet);
  void takePicture(QVCaptureVideoFrame const& frame);

  std::shared_ptr<QVCaptureCard> card_;
  QVLiveVideo& owner_;
  std::vector<QVCaptureDisplayMode> modes_;
  std::string name_;
  bool supportsFormatDetection_ = false;
  std::atomic<bool> capturing_{false};
  std::atomic<int> audioBits_{16};
  std::atomic<uint32_t> skippedFormat_{0};  // the last pixel format logged as not converted
  std::unique_ptr<QVYuvTables> tables_;
  std::vector<float> captured_;
  std::vector<float> resampled_;
};
