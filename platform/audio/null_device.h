// The null audio device: ours, with no sound card behind it. It is listed when switched on
// (VELMORANT_NULL_AUDIO=1 in the environment, or enableNullAudioDevice) and is the default
// when no other device exists. Rate, buffer size, buffer-size range, channel counts and the
// buffer layout (interleaved, or one buffer per channel as JACK delivers) are configurable.
//
// Two ways to run: paced, on its own audio thread woken at absolute times like a sound card
// (real-time priority tried, a refusal ignored); or stepped, where a test calls step() and the
// I/O procedure runs on the test's thread, deterministic and faster than real time.
// Output can be captured (interleaved float, bounded); input comes from a generator.
// Each listed device may have one stream open at a time; several devices play side by side.
// A device can be unplugged and plugged in again, as a USB card or a sound server comes and
// goes: unplugged, it is no longer listed and its open stream stops calling and reports lost.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "platform/audio/AudioBackend.h"

namespace platform {

// The clock a paced device keeps to: the monotonic clock, or a test's own, which moves only
// when the test says, so that what a paced device does at each moment is seen exactly.
class NullAudioClock {
 public:
  virtual ~NullAudioClock() = default;
  virtual long long nowNs() = 0;
  // Returns at `dueNs` or later (the pacing thread's wait for its next block).
  virtual void sleepUntilNs(long long dueNs) = 0;
};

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
  NullAudioClock* clock = nullptr;  // a paced device's clock (not owned); null: the monotonic one
  bool defaultDevice = true;
  // Fills `frames` interleaved input frames starting at device frame `position`.
  std::function<void(float* interleaved, int frames, int channels, long long position)> inputGenerator;
  // Frames of output kept for captureOutput (0: none). Allocated when the stream opens.
  int captureFrames = 0;
  // The device takes 16-bit integers through a converter that does not clip, as a sound
  // card's is with clipping off: a sample past full scale wraps to the opposite sign. The
  // capture holds what the device played (the integers over 32768).
  bool int16 = false;
  // Opening this device with its input fails (a busy capture side, or one that will not run
  // at the output's rate); output-only opens succeed.
  bool inputFails = false;
  // The first block is delivered on the starting thread before start() returns, as a sound
  // server may call its new client back before the start call is over.
  bool firstBlockInStart = false;
  // start() fails, as for a device that went away between opening and starting.
  bool startFails = false;
};

class NullAudioBackend : public AudioBackend {
 public:
  static NullAudioBackend& instance();

  // Replaces the devices this backend lists (at most 8).
  void configure(std::vector<NullAudioDeviceConfig> devices);
  void setEnabled(bool enabled);
  bool enabled() const;

  // Stepped mode: runs `blocks` device blocks of every open, started, stepped stream on the
  // calling thread, the devices in turn for each block. Returns the number run (0 without such
  // a stream).
  int step(int blocks = 1);
  // The captured output, interleaved, oldest first. `device` is the device's place in the
  // configured list; -1 means the first device with an open stream. Of that device's open
  // stream, or with none open, of the last stream that captured (on that device, or for -1 on
  // any). A paced stream's capture is read once the stream is closed.
  std::vector<float> capturedOutput(int device = -1) const;
  // Blocks delivered since the stream started (both modes); `device` as for capturedOutput.
  long long blocksDelivered(int device = -1) const;
  // The longest any paced block ran past its time since the last reset: a stall that a sound
  // card would have answered with a dropout, and after which a paced stream catches up with
  // blocks back to back. Read and reset from any thread.
  double longestLatenessSeconds() const;
  void resetLongestLateness();

  // Takes the device (its place in the configured list) off the list and loses its open
  // stream, or puts it back. Main thread, like opening.
  void unplug(int device);
  void plugIn(int device);

  char const* name() const override { return "Null"; }
  int deviceCount() override;
  bool describe(int index, AudioDeviceDescription& out) override;
  bool supportsRate(int index, double rate) override;
  bool canPair(int outputDevice, int inputDevice) override;
  std::unique_ptr<AudioStream> open(AudioStreamRequest const& request) override;

 private:
  static constexpr int kMaxDevices = 8;
  NullAudioBackend();
  class Stream;
  friend class Stream;
  // The configured place of the listed device `index`, or -1.
  int configured(int index) const;
  Stream* firstOpen() const;

  std::vector<NullAudioDeviceConfig> devices_;
  bool unplugged_[kMaxDevices] = {};
  bool enabled_ = false;
  // Main thread only, like everything of this class but the streams' audio threads.
  Stream* open_[kMaxDevices] = {};
  std::vector<float> lastCapture_[kMaxDevices];
  int lastCaptured_ = -1;
  std::atomic<long long> longestLatenessNs_{0};  // raised by the pacing threads

  // Output kept as a WAV file for tests of the whole application: VELMORANT_NULL_AUDIO_WAV
  // names the file, written when the first device's stream closes.
  std::string wavPath_;
  void captureToWavFromEnvironment();
  void writeCaptureWav(std::vector<float> const& interleaved, int channels, double rate) const;
};

}  // namespace platform
