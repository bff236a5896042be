// The seam between the engine's device layer (soundio/) and the sound systems of Linux.
// A backend lists its devices, says what they can do, and opens a stream that calls one
// I/O procedure per device block on the backend's own audio thread. Three backends exist:
// PortAudio (ALSA, which also reaches PulseAudio and PipeWire), JACK (also PipeWire's) and our
// null device.
//
// Threads: listing and opening run on the main thread; the I/O procedure runs on the
// backend's audio thread and must follow the audio callback contract (no allocation, no
// lock, no log, no I/O). Stopping a stream returns only after its last call has ended.
// A stream whose device goes away (unplugged, or its sound server stopped) stops calling and
// says so through lost(), which the main thread polls; the device layer decides what follows.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace platform {

// One device buffer: `channels` channels interleaved. Non-interleaved devices (JACK) deliver
// one buffer per channel.
struct AudioBuffer {
  float* data = nullptr;
  int channels = 0;
};

struct AudioBufferList {
  int count = 0;
  AudioBuffer* buffers = nullptr;
};

// input is null when the stream has no input; frames is the block length of both sides.
using AudioIOProc = void (*)(AudioBufferList const* input, AudioBufferList* output, int frames, void* context);

struct AudioDeviceDescription {
  std::string name;
  std::string maker;
  // Channels of each buffer of the device's one output and one input stream.
  std::vector<int> outputBufferChannels;
  std::vector<int> inputBufferChannels;
  double nominalRate = 44100.0;
  int latencyFrames = 0;
  int currentFrames = 512;
  int smallestFrames = 32;
  int largestFrames = 4096;
  bool hasDefaultInput = true;  // false when the system has no default input device at all
  bool hasDefaultOutput = true;
  bool defaultInput = false;
  bool defaultOutput = false;
};

struct AudioStreamRequest {
  int outputDevice = -1;
  int inputDevice = -1;  // -1: output only; may equal outputDevice
  double rate = 44100.0;
  int frames = 512;
  AudioIOProc proc = nullptr;
  void* context = nullptr;
};

class AudioStream {
 public:
  virtual ~AudioStream() = default;
  virtual bool start() = 0;
  virtual void stop() = 0;
  virtual double rate() const = 0;
  virtual int frames() const = 0;
  virtual int latencyFrames() const = 0;
  // True once a started stream has ended without being stopped: its device is gone and no
  // further call will come. Main thread.
  virtual bool lost() const = 0;
  // Blocks the sound system reported late or dropped (under- and overruns) since the start.
  virtual long long xruns() const = 0;
};

class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  virtual char const* name() const = 0;
  virtual int deviceCount() = 0;
  // False when the device has gone away since it was listed.
  virtual bool describe(int index, AudioDeviceDescription& out) = 0;
  virtual bool supportsRate(int index, double rate) = 0;
  // Whether one stream can take output from one device and input from another.
  virtual bool canPair(int outputDevice, int inputDevice) = 0;
  // Opens at request.rate when the device takes it, else at the device's own rate (the
  // stream's rate() tells). Null when the device cannot be opened at all.
  virtual std::unique_ptr<AudioStream> open(AudioStreamRequest const& request) = 0;
  // Lists the devices again, meeting devices that came or went since (a sound server that
  // stopped or started, a card plugged in). Listing indexes may change. A backend that can only
  // look afresh with none of its streams open re-lists what it already knows while one is.
  virtual void refresh() {}
};

// The backends in listing order: PortAudio, JACK, then the null device when it is enabled
// (alone then) or when no other backend has a device with an output. With `refresh`, each backend first looks
// afresh for devices that came or went.
std::vector<AudioBackend*> audioBackends(bool refresh = false);

}  // namespace platform
