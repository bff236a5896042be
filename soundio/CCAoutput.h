// CCAoutput: one opened audio device (or a paired output + input device), converting between
// the device's buffers and the engine's interleaved float frames at 44100 Hz.
//
// The audio callback contract (the backend's audio thread calls ioProc once per device block):
// - a device block of any length is split into engine chunks of at most kEngineChunkFrames
//   device frames; for each chunk the input callback runs first, then the output callback;
// - the output callback is asked for at most kEngineChunkFrames frames at a time and must
//   fill every channel of them (zeros for silence);
// - when the device runs at another rate than 44100 Hz, both directions go through the rate
//   stretch: each chunk's input is converted to as many engine frames as the output callback
//   then renders, and the rendered frames are converted to the device's frames;
// - every output sample is held within [-1, 1] on its way to the device: a converter to a
//   16-bit device that does not clip would wrap a hotter sample to the opposite sign;
// - when the stream has no input although the device has input channels (its capture side
//   could not be opened), the input callback gets silence;
// - nothing on this path allocates, frees, locks, waits, logs, prints or touches files; the
//   thread is marked for the real-time check, and flush-to-zero is set on it.
// A device that goes away stops calling; isPlaying() turns false at once and deviceLost()
// tells the owner, which polls it on the main thread and closes or replaces the device.
// Construction and destruction run on the main thread; destruction stops the device first,
// so no callback runs afterwards.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/AudioBackend.h"
#include "soundio/CADevices.h"
#include "soundio/RateStretch.h"

using CAIOCallback = int (*)(float* samples, int frames, int channels, void* object);

class CCAoutput {
 public:
  static constexpr int kEngineChunkFrames = 4410;
  static constexpr int kEngineRate = 44100;

  // Whether the device's callbacks count in QVAudioEpoch. Only a device whose callbacks read
  // what other threads retire (the main output, which runs the mixer) may count: a second
  // device's callbacks ending says nothing about the main callback.
  enum class Epoch { kCounts, kApart };

  CCAoutput(int deviceIndex, int inputIndex, unsigned rate, unsigned& inputChannels, unsigned& outputChannels,
            CAIOCallback inputCallback, CAIOCallback outputCallback, int frames, void* object,
            Epoch epoch = Epoch::kCounts);
  ~CCAoutput();
  CCAoutput(CCAoutput const&) = delete;
  CCAoutput& operator=(CCAoutput const&) = delete;

  int GetLatency() const { return latency_; }
  // Started, and its device has not gone away since. Main thread.
  bool isPlaying() const;
  // Started, and its device has gone away: no callback comes any more. Main thread.
  bool deviceLost() const;
  // The output device's name in the table (for a paired device, its output side's).
  std::string const& deviceName() const { return deviceName_; }
  // The capture side could not be opened: the inputs read silence.
  bool inputSilent() const { return inputSilent_; }
  long long xruns() const;
  double outputRate() const { return outputRate_; }
  double inputRate() const { return inputRate_; }
  bool isAggregate() const { return aggregate_ != 0; }
  // What it opened: the table's entry of its device, or the entry of the paired device it made
  // of an output and a separate input device (held here, never in the table).
  TCAdevice const& device() const { return device_; }

 private:
  static void ioProc(platform::AudioBufferList const* input, platform::AudioBufferList* output, int frames,
                     void* context);
  void process(platform::AudioBufferList const* input, platform::AudioBufferList* output, int frames);
  bool stretching() const { return static_cast<int>(outputRate_) != engineRate_; }
  void processInput(platform::AudioBufferList const* input, int offset, int frames);
  void processSilentInput(int frames);
  void deliverInput(float* deviceFrames, int frames);
  void processOutput(platform::AudioBufferList* output, int offset, int frames);
  void renderEngineFrames(float* into, int frames);
  TCAdevice chooseDevice(int deviceIndex, int inputIndex);
  void open(int frames);
  void openStream(int frames);
  bool startStream();

  void* object_;
  std::vector<float> interleaveIn_;
  std::vector<float> interleaveOut_;
  int aggregate_ = 0;
  double outputRate_ = 44100.0;
  double inputRate_ = 44100.0;
  int engineRate_ = kEngineRate;
  int inputChannels_ = 0;
  int outputChannels_ = 0;
  int latency_ = 0;
  int chunkFrames_ = kEngineChunkFrames;
  CAIOCallback inputCallback_;
  CAIOCallback outputCallback_;
  TCAdevice device_;
  bool playing_ = false;
  bool countsInEpoch_ = true;
  bool inputSilent_ = false;
  std::string deviceName_;
  RateStretch stretch_;
  std::unique_ptr<platform::AudioStream> stream_;
};
