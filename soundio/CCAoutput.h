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
// - nothing on this path allocates, frees, locks, waits, logs, prints or touches files; the
//   thread is marked for the real-time check, and flush-to-zero is set on it.
// Construction and destruction run on the main thread; destruction stops the device first,
// so no callback runs afterwards.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio/AudioBackend.h"
#include "soundio/RateStretch.h"

using CAIOCallback = int (*)(float* samples, int frames, int channels, void* object);

class CCAoutput {
 public:
  static constexpr int kEngineChunkFrames = 4410;
  static constexpr int kEngineRate = 44100;

  CCAoutput(int deviceIndex, int inputIndex, unsigned rate, unsigned& inputChannels, unsigned& outputChannels,
            CAIOCallback inputCallback, CAIOCallback outputCallback, int frames, void* object);
  ~CCAoutput();
  CCAoutput(CCAoutput const&) = delete;
  CCAoutput& operator=(CCAoutput const&) = delete;

  int GetLatency() const { return latency_; }
  bool isPlaying() const { return playing_; }
  double outputRate() const { return outputRate_; }
  double inputRate() const { return inputRate_; }
  bool isAggregate() const { return aggregate_ != 0; }

 private:
  static void ioProc(platform::AudioBufferList const* input, platform::AudioBufferList* output, int frames,
                     void* context);
  void process(platform::AudioBufferList const* input, platform::AudioBufferList* output, int frames);
  bool stretching() const { return static_cast<int>(outputRate_) != engineRate_; }
  void processInput(platform::AudioBufferList const* input, int offset, int frames);
  void processOutput(platform::AudioBufferList* output, int offset, int frames);
  void renderEngineFrames(float* into, int frames);
  int chooseDevice(int deviceIndex, int inputIndex);
  void open(int entryIndex, int frames);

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
  uint32_t deviceId_ = 0;
  int aggregateEntry_ = -1;
  bool playing_ = false;
  RateStretch stretch_;
  std::unique_ptr<platform::AudioStream> stream_;
};
