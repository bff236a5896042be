// The capture-card interface of the live video input: what the input needs of a card's
// driver (discovery with arrival and removal, display modes, video and audio input, start,
// pause, flush, stop, frame and sound callbacks, an optional converter to B,G,R,A). Backends:
// none (the default: no card is ever reported) and, in the tests, a fake card.
//
// Threads: a backend calls the listener and the input callback on threads of its own; the
// calls into a card may come from those threads and from the owner's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A four-character code as the cards' drivers write them ("2vuy", "Hp59"), first byte highest.
constexpr uint32_t captureFourCC(char const (&code)[5]) {
  return (static_cast<uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
         (static_cast<uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
         (static_cast<uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
         static_cast<uint32_t>(static_cast<unsigned char>(code[3]));
}

enum class QVFieldDominance { Unknown, LowerFieldFirst, UpperFieldFirst, Progressive, ProgressiveSegmented };

struct QVCaptureDisplayMode {
  uint32_t code = 0;
  std::string name;
  int width = 0;
  int height = 0;
  // The card's frame duration and time scale; rateKnown false when it cannot tell them.
  int64_t frameDuration = 0;
  int64_t timeScale = 0;
  bool rateKnown = true;
  QVFieldDominance fieldDominance = QVFieldDominance::Progressive;
};

struct QVCaptureVideoFrame {
  int width = 0;
  int height = 0;
  int rowBytes = 0;
  uint32_t pixelFormat = 0;
  uint8_t const* bytes = nullptr;
  bool noInputSource = false;
};

struct QVCaptureAudioPacket {
  int frameCount = 0;  // stereo frames of signed integers, of the size the audio input was enabled with
  void const* bytes = nullptr;
};

// What changed in a format change.
struct QVCaptureFormatChange {
  bool displayModeChanged = false;
  bool fieldDominanceChanged = false;
  bool colourSpaceChanged = false;
  bool detectedRGB444 = false;  // else Y'CbCr 4:2:2
};

class QVCaptureInputCallback {
 public:
  virtual ~QVCaptureInputCallback() = default;
  virtual void formatChanged(QVCaptureFormatChange const& change, QVCaptureDisplayMode const& mode) = 0;
  // `packet` may be null.
  virtual void frameArrived(QVCaptureVideoFrame const& frame, QVCaptureAudioPacket const* packet) = 0;
};

class QVCaptureCard {
 public:
  virtual ~QVCaptureCard() = default;
  // Empty when the driver gives no name.
  virtual std::string displayName() = 0;
  // False when the attribute cannot be read.
  virtual bool readFormatDetection(bool& supported) = 0;
  virtual std::vector<QVCaptureDisplayMode> displayModes() = 0;
  virtual void setCallback(QVCaptureInputCallback* callback) = 0;
  virtual bool enableVideoInput(QVCaptureDisplayMode const& mode, uint32_t pixelFormat, bool detectFormat) = 0;
  virtual bool enableAudioInput(int sampleRate, int bitsPerSample, int channels) = 0;
  virtual void disableVideoInput() = 0;
  virtual void disableAudioInput() = 0;
  virtual bool startStreams() = 0;
  virtual void pauseStreams() = 0;
  virtual void flushStreams() = 0;
  // Returns once no callback runs any more.
  virtual void stopStreams() = 0;
  // Whether the driver can convert frames to B,G,R,A (convertToBGRA).
  virtual bool hasConverter() = 0;
  // The driver's converter: frame into width x height B,G,R,A; false when it failed.
  virtual bool convertToBGRA(QVCaptureVideoFrame const& frame, uint8_t* destination) = 0;
};

class QVCaptureCardListener {
 public:
  virtual ~QVCaptureCardListener() = default;
  virtual void cardArrived(std::shared_ptr<QVCaptureCard> card) = 0;
  virtual void cardRemoved(QVCaptureCard* card) = 0;
};

class QVCaptureCardDiscovery {
 public:
  virtual ~QVCaptureCardDiscovery() = default;
  virtual void install(QVCaptureCardListener* listener) = 0;
  // After it returns, the listener is not called any more.
  virtual void uninstall() = 0;
};

// The application's backend: none, so no card ever arrives.
std::unique_ptr<QVCaptureCardDiscovery> makeCaptureCardDiscovery();
