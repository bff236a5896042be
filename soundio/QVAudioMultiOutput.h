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
// A separate headphone device, when the settings name one, plays the headphone bus on its own
// stream and clock: the output callback of the main device puts the bus into a lock-free ring,
// the headphone device's callback takes it out (keeping the delay between the two clocks
// bounded) and routes it by the headphone route, counted over that device's channels. Its
// callbacks read nothing but the ring and the route, so they stay out of the audio epoch.
//
// Lost devices: pollDevices, on the main thread a few times a second, notices a device that
// went away, logs it once with its name and closes it (nothing plays on, nothing claims to).
// The main output is reopened on the same device, by name, as soon as it is listed again; until
// then the default device stands in (the null device when no other is left; never the headphone
// device). A lost headphone
// device is waited for without a stand-in: the default is usually the main device, and the
// pre-listen mix must never reach the audience.
//
// Ownership: the mixer and the live inputs belong to the application and must outlive this
// object; the buses, the recorder, the limiter and the device are owned here.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "common/QVLockFreeQueue.h"

class CEffectDynamics;
class CLiveInputSource;
class CQVMixer;
class QVAudioIO;
class QVMasterRecorder;
class QVRingBuffer;
class QVSimpleMixZone;

class QVAudioMultiOutput {
 public:
  using RecordingCallback = int (*)(float* samples, int frames, int channels, void* user);

  static constexpr int kBusFrames = 9600;
  static constexpr int kInitialBufferFrames = 2048;
  // The ring that carries the headphone bus (stereo float) to a separate headphone device.
  static constexpr int kHeadphoneRingBytes = 153600;
  // How often a lost device is looked for again.
  static constexpr std::chrono::milliseconds kDeviceRetry{1000};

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
  // The call the settings make for a separate headphone device: an index into the device
  // table opens it (with its own block size), -1 closes it and the headphone bus goes back to
  // the main device. Route the headphones again afterwards: the route counts its channels.
  // Returns 1 when the device plays (or none is wanted).
  int updateHeadphoneDevice(int deviceIndex, int frames);
  // Notices lost devices and brings them back (see the header comment). Main thread.
  void pollDevices(std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());
  // The main device plays, and its device has not gone away.
  bool isPlaying() const;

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
  // Whether the master recorder writes MP3 besides WAV and AIFF.
  bool canRecordMp3() const;
  // Raised when the master recorder reported a write error during the current recording;
  // cleared by the next start. The audio thread only raises it; the recording actions read it.
  bool recordingWriteFailed() const { return recordingError_.load(std::memory_order_acquire); }

  // The device callbacks, and the C entry points the device layer calls.
  int samplesToBePlayed(float* out, int frames, int channels);
  int samplesRecorded(float* in, int frames, int channels);
  static int callbackSamplesToBePlayed(float* samples, int frames, int channels, void* object);
  static int callbackSamplesRecorded(float* samples, int frames, int channels, void* object);
  // The headphone device's output callback: the headphone bus out of the ring.
  int headphonesToBePlayed(float* out, int frames, int channels);
  static int callbackHeadphonesToBePlayed(float* samples, int frames, int channels, void* object);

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
  QVAudioIO* headphoneDevice() const { return headphones_.get(); }
  int headphoneChannels() const { return headphoneChannels_; }
  CEffectDynamics* limiter() const { return limiter_.get(); }

 private:
  enum OutputBus { kDeckA = 0, kDeckB = 1, kSamplerMic = 2, kHeadphones = 3 };
  enum InputSlot { kMicrophone = 2 };
  struct Tap {
    RecordingCallback callback = nullptr;
    void* user = nullptr;
  };
  using Bus = std::unique_ptr<float[][2]>;

  // What the settings asked for of one device, kept by name across rescans, and where
  // bringing it back stands.
  struct Wanted {
    std::string output, input;  // names in the device table; output empty: none wanted
    int frames = 0;
    bool lost = false;          // closed after a loss, or playing on a stand-in
    std::chrono::steady_clock::time_point nextTry{};
  };

  void updateFullyInternal();
  void openMainDevice(int outputIndex, int inputIndex, int frames);
  void openHeadphoneDevice(int deviceIndex, int frames);
  void closeHeadphoneDevice();
  static void remember(Wanted& wanted, int outputIndex, int inputIndex, int frames);
  bool noticeLoss(std::unique_ptr<QVAudioIO>& device, Wanted& wanted, char const* role);
  void bringBackMain();
  int standInIndex() const;
  void bringBackHeadphones();
  void takeOverNewTap();
  void renderPiece(float* out, int frames, int channels);
  void routeBuses(float* out, int frames, int channels);
  void sendHeadphones(int frames);
  void fillLiveInput(CLiveInputSource* input, Route route, float const* in, int frames, int channels);

  std::unique_ptr<QVAudioIO> device_;
  std::unique_ptr<QVAudioIO> headphones_;
  Wanted wantedMain_, wantedHeadphones_;
  int headphoneChannels_ = 0;
  // Set while a separate headphone device is wanted: the bus goes to the ring, not the main
  // device. The main device's audio thread is the ring's only producer, the headphone
  // device's its only consumer (the main thread while that device is closed).
  std::atomic<bool> headphonesApart_{false};
  std::atomic<int> mainBlockFrames_{0};
  std::unique_ptr<QVRingBuffer> headphoneRing_;
  Bus headphoneOut_;  // headphone device's audio thread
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
