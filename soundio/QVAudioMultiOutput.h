// QVAudioMultiOutput: owns the open audio device and is the target of both device callbacks.
// The input callback copies the routed input channels into the live inputs' buffers; the
// output callback runs the mixer into five buses (deck A, deck B, sampler/microphone,
// headphones, master), hands the master bus to the recording tap and the master recorder,
// runs the master limiter on it, and routes the buses to the device's output channels.
//
// Threads. The callbacks run on the device's audio thread under the device layer's contract
// (soundio/CCAoutput.h: at most 4410 frames a call, input before output); they never allocate,
// free, lock, wait or log. A longer block handed to them directly is still safe: the output
// side works through it in pieces that fit the buses, the input side keeps what fits the
// live-input buffers. Setters run on the main thread (a script
// may set a route from the render thread): routes and flags are atomics read once per block;
// a new recording tap travels through a queue and is first called in the callback after it
// was installed. Reopening a device deletes the old one first, which stops its callbacks.
//
// Ownership: the mixer and the live inputs belong to the application and must outlive this
// object; the buses, the recorder, the limiter and the device are owned here.
#pragma once

#include <atomic>
#include <memory>

#include "common/QVLockFreeQueue.h"

class CEffectDynamics;
class CLiveInputSource;
class CQVMixer;
class QVAudioIO;
class QVMasterRecorder;
class QVSimpleMixZone;

class QVAudioMultiOutput {
 public:
  using RecordingCallback = int (*)(float* samples, int frames, int channels, void* user);

  static constexpr int kBusFrames = 9600;
  static constexpr int kInitialBufferFrames = 2048;

  // A pair of device channels; -1 on a side that is not routed. Equal sides: a mono route.
  struct Route {
    int left = -1;
    int right = -1;
    bool operator==(Route const&) const = default;
    bool isMono() const { return left >= 0 && left == right; }
    bool isStereo() const { return left >= 0 && left != right; }
  };
  // Route number k over a device side with `channels` channels: k < 1 off; with h = channels/2,
  // k <= h the pair (2k-2, 2k-1); above that the single channel k-1-h.
  static Route routeFromNumber(int route, int channels);

  QVAudioMultiOutput(CQVMixer* mixer, CLiveInputSource** deckInputs, CLiveInputSource* microphoneInput,
                     QVSimpleMixZone** zones);
  // The same with a master recorder of the caller's choosing (null: no master recording).
  QVAudioMultiOutput(CQVMixer* mixer, CLiveInputSource** deckInputs, CLiveInputSource* microphoneInput,
                     QVSimpleMixZone** zones, std::unique_ptr<QVMasterRecorder> recorder);
  ~QVAudioMultiOutput();
  QVAudioMultiOutput(QVAudioMultiOutput const&) = delete;
  QVAudioMultiOutput& operator=(QVAudioMultiOutput const&) = delete;

  int updateAudioDevices(int outputIndex, int inputIndex, int frames, void* user, int force);
  int reinitAudioDevices();
  int getLatency() const;

  void updateRoutingForOutputDeck(int deck, int route);
  void updateRoutingForOutputSamplerMic(int route);
  void updateRoutingForOutputHeadphones(int route);
  void updateRoutingForOutputExtraZone(int, int) {}
  void updateRoutingForInputDeck(int deck, int route);
  void updateRoutingForInputMic(int route);

  void setLimiter(bool on);
  void setAudioRecordingCallback(RecordingCallback callback, void* user);

  bool startRecording(char const* path);
  void stopRecording();
  float getRecordingTime();
  // Raised when the master recorder reported a write error during the current recording;
  // cleared by the next start. The audio thread only raises it; the recording actions read it.
  bool recordingWriteFailed() const { return recordingError_.load(std::memory_order_acquire); }

  // The device callbacks, and the C entry points the device layer calls.
  int samplesToBePlayed(float* out, int frames, int channels);
  int samplesRecorded(float* in, int frames, int channels);
  static int callbackSamplesToBePlayed(float* samples, int frames, int channels, void* object);
  static int callbackSamplesRecorded(float* samples, int frames, int channels, void* object);

  bool isFullyInternal() const { return fullyInternal_.load(std::memory_order_relaxed) != 0; }
  Route outputRouteDeck(int deck) const { return outRoutes_[deck == 1 ? kDeckB : kDeckA].load(); }
  Route outputRouteSamplerMic() const { return outRoutes_[kSamplerMic].load(); }
  Route outputRouteHeadphones() const { return outRoutes_[kHeadphones].load(); }
  Route inputRouteDeck(int deck) const { return inRoutes_[deck == 1 ? kDeckB : kDeckA].load(); }
  Route inputRouteMic() const { return inRoutes_[kMicrophone].load(); }
  int outputChannels() const { return outputChannels_; }
  int inputChannels() const { return inputChannels_; }
  int outputDeviceIndex() const { return outputIndex_; }
  int inputDeviceIndex() const { return inputIndex_; }
  int bufferFrames() const { return bufferFrames_; }
  QVAudioIO* device() const { return device_.get(); }
  CEffectDynamics* limiter() const { return limiter_.get(); }

 private:
  enum OutputBus { kDeckA = 0, kDeckB = 1, kSamplerMic = 2, kHeadphones = 3 };
  enum InputSlot { kMicrophone = 2 };
  struct Tap {
    RecordingCallback callback = nullptr;
    void* user = nullptr;
  };
  using Bus = std::unique_ptr<float[][2]>;

  void updateFullyInternal();
  void takeOverNewTap();
  void renderPiece(float* out, int frames, int channels);
  void routeBuses(float* out, int frames, int channels);
  void fillLiveInput(CLiveInputSource* input, Route route, float const* in, int frames, int channels);

  std::unique_ptr<QVAudioIO> device_;
  CQVMixer* mixer_;
  CLiveInputSource* deckInputs_[2] = {nullptr, nullptr};
  CLiveInputSource* microphoneInput_;
  std::unique_ptr<QVMasterRecorder> recorder_;
  QVSimpleMixZone** zones_;  // no operation uses them
  std::unique_ptr<CEffectDynamics> limiter_;
  std::atomic<int> fullyInternal_{0};

  QVLockFreeQueue<Tap> newTaps_;
  Tap tap_;  // audio thread

  int outputIndex_ = -1;
  int inputIndex_ = -1;
  int bufferFrames_ = kInitialBufferFrames;
  void* user_ = nullptr;

  std::atomic<Route> outRoutes_[4];
  std::atomic<Route> inRoutes_[3];

  Bus deckABus_, deckBBus_, samplerBus_, headphoneBus_, masterBus_;

  std::atomic<bool> recording_{false};
  std::atomic<bool> recordingError_{false};

  int outputChannels_ = 0;
  int inputChannels_ = 0;
};
