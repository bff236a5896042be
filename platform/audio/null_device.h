// The null audio device: ours, with no sound card behind it. It is listed when switched on
// (VELMORANT_NULL_AUDIO=1 in the environment, or enableNullAudioDevice) and is the default
// when no other device exists. Rate, buffer size, buffer-size range, channel counts and the
// buffer layout (interleaved, or one buffer per channel as JACK delivers) are configurable.
//
// Two ways to run: paced, on its own audio thread woken at absolute times like a sound card
// (real-time priority tried, a refusal ignored); or stepped, where a test calls step() and the
// I/O procedure runs on the test's thread, deterministic and faster than real time.
// Output can be captured (interleaved float, bounded); input comes from a generator.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/audio/AudioBackend.h"

namespace platform {

struct NullAudioDeviceConfig {
  std::string name = "Velmorant null audio";
  double rate = 44100.0;
  int frames = 512;          // the device's current buffer size
  int smallestFrames = 32;
  int largestFrames = 4096;
  int inputChannels = 2;
  int outputChannels = 2;
  bool oneBufferPerChannel = false;
  bool paced = true;         // false: stepped by the test
  bool defaultDevice = true;
  // Fills `frames` interleaved input frames starting at device frame `position`.
  std::function<void(float* interleaved, int frames, int channels, long long position)> inputGenerator;
  // Frames of output kept for captureOutput (0: none). Allocated when the stream opens.
  int captureFrames = 0;
};

class NullAudioBackend : public AudioBackend {
 public:
  static NullAudioBackend& instance();

  // Replaces the devices this backend lists (at most 8).
  void configure(std::vector<NullAudioDeviceConfig> devices);
  void setEnabled(bool enabled);
  bool enabled() const;

  // Stepped mode: runs `blocks` device blocks of the open stream on the calling thread.
  // Returns the number run (0 without an open, started, stepped stream).
  int step(int blocks = 1);
  // The captured output, interleaved, oldest first: of the open stream, or with none open, of
  // the last one that captured. A paced stream's capture is read once the stream is closed.
  std::vector<float> capturedOutput() const;
  // Blocks delivered since the stream started (both modes).
  long long blocksDelivered() const;

  char const* name() const override { return "Null"; }
  int deviceCount() override;
  bool describe(int index, AudioDeviceDescription& out) override;
  bool supportsRate(int index, double rate) override;
  bool canPair(int outputDevice, int inputDevice) override;
  std::unique_ptr<AudioStream> open(AudioStreamRequest const& request) override;

 private:
  NullAudioBackend();
  class Stream;
  friend class Stream;
  std::vector<NullAudioDeviceConfig> devices_;
  bool enabled_ = false;
  Stream* openStream_ = nullptr;  // main thread only
  std::vector<float> lastCapture_;  // main thread only
};

}  // namespace platform
