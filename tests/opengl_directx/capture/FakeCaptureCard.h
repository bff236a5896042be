// A capture card and discovery the tests drive by hand: modes, attributes, which enable calls
// fail, and frames, sound and format changes delivered on the calling thread.
#pragma once

#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "opengl_directx/capture/QVCaptureCard.h"

// The card's calls are logged as text so that a test can compare the whole sequence. lock_ guards
// callback_ and stays held throughout a delivery.
class FakeCaptureCard : public QVCaptureCard {
 public:
  std::string name = "Fake card";
  // The return value of readFormatDetection; detection is written to its argument even when this
  // is false.
  bool detectionReadable = true;
  bool detection = true;
  bool converter = false;
  std::vector<QVCaptureDisplayMode> modes;
  std::set<uint32_t> failingPixelFormats;
  std::set<int> failingAudioBits;
  bool startFails = false;
  // Every call, in order: "video 2vuy detect", "audio 16", "start", "pause", "flush", "stop"...
  std::vector<std::string> calls;

  std::string displayName() override { return name; }
  bool readFormatDetection(bool& supported) override {
    supported = detection;
    return detectionReadable;
  }
  std::vector<QVCaptureDisplayMode> displayModes() override { return modes; }
  void setCallback(QVCaptureInputCallback* callback) override {
    // The lock shared with deliver makes this wait for a running delivery, so once it returns the
    // previous callback is not entered again. Calling it from inside a callback would deadlock, as
    // the mutex is not recursive.
    std::lock_guard<std::mutex> guard(lock_);
    callback_ = callback;
  }
  bool enableVideoInput(QVCaptureDisplayMode const& mode, uint32_t format, bool detect) override {
    // Recorded before the result is decided, so a refused attempt also shows up in calls, for
    // example as "video 2vuy detect 1080i59.94".
    record("video " + fourCC(format) + (detect ? " detect" : "") + " " + mode.name);
    return failingPixelFormats.count(format) == 0;
  }
  bool enableAudioInput(int rate, int bits, int channels) override {
    record("audio " + std::to_string(rate) + " " + std::to_string(bits) + " " + std::to_string(channels));
    return failingAudioBits.count(bits) == 0;
  }
  void disableVideoInput() override { record("disable video"); }
  void disableAudioInput() override { record("disable audio"); }
  bool startStreams() override {
    record("start");
    return !startFails;
  }
  void pauseStreams() override { record("pause"); }
  void flushStreams() override { record("flush"); }
  void stopStreams() override {
    std::lock_guard<std::mutex> guard(lock_);  // waits for a delivery in progress
    calls.push_back("stop");
  }
  bool hasConverter() override { return converter; }
  // Writes width * height * 4 bytes with no row padding, so the destination must hold that many
  // and the frame at least one byte.
  bool convertToBGRA(QVCaptureVideoFrame const& frame, uint8_t* destination) override {
    // The fake driver's picture: every byte is the frame's first byte.
    std::fill(destination, destination + static_cast<size_t>(frame.width) * frame.height * 4, frame.bytes[0]);
    return true;
  }

  // Deliveries, as the driver's thread would make them; nothing once the callback is cleared.
  void deliver(QVCaptureVideoFrame const& frame, QVCaptureAudioPacket const* packet) {
    std::lock_guard<std::mutex> guard(lock_);
    if (callback_ != nullptr) callback_->frameArrived(frame, packet);
  }
  void changeFormat(QVCaptureFormatChange const& change, QVCaptureDisplayMode const& mode) {
    // Held while the callback restarts the capture, which calls pause, enable, flush and start on
    // this card; those must therefore not take lock_ themselves.
    std::lock_guard<std::mutex> guard(lock_);
    if (callback_ != nullptr) callback_->formatChanged(change, mode);
  }
  bool hasCallback() {
    std::lock_guard<std::mutex> guard(lock_);
    return callback_ != nullptr;
  }

  // Unpacks the highest byte first: 0x32767579 becomes "2vuy".
  static std::string fourCC(uint32_t code) {
    return {static_cast<char>(code >> 24), static_cast<char>(code >> 16), static_cast<char>(code >> 8),
            static_cast<char>(code)};
  }

 private:
  void record(std::string call) { calls.push_back(std::move(call)); }
  std::mutex lock_;
  QVCaptureInputCallback* callback_ = nullptr;
};

// Passes arrivals and removals straight to the listener on the caller's thread; before install and
// after uninstall they are dropped.
class FakeCaptureDiscovery : public QVCaptureCardDiscovery {
 public:
  void install(QVCaptureCardListener* listener) override { listener_ = listener; }
  void uninstall() override { listener_ = nullptr; }
  void arrive(std::shared_ptr<QVCaptureCard> card) {
    if (listener_ != nullptr) listener_->cardArrived(std::move(card));
  }
  void remove(QVCaptureCard* card) {
    if (listener_ != nullptr) listener_->cardRemoved(card);
  }

 private:
  QVCaptureCardListener* listener_ = nullptr;
};

// The code is exactly four characters plus the terminator. The frame rate is scale / duration, so
// 1001 and 30000 mean 29.97 frames a second, also for an interlaced mode.
inline QVCaptureDisplayMode captureMode(char const (&code)[5], int width, int height, int64_t duration, int64_t scale,
                                        QVFieldDominance dominance, std::string name) {
  QVCaptureDisplayMode mode;
  mode.code = captureFourCC(code);
  mode.width = width;
  mode.height = height;
  mode.frameDuration = duration;
  mode.timeScale = scale;
  mode.fieldDominance = dominance;
  mode.name = std::move(name);
  return mode;
}
