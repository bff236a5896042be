// The JACK backend, straight on libjack: each JACK client with audio ports is a device (the
// sound card's ports are "system"), its input ports our output channels and its output ports
// our input channels. A stream is a client of our own whose ports are connected to the
// device's; it runs at the server's rate and period, one buffer per channel.
//
// Why not through PortAudio's JACK host: when the server goes away, stopping or closing one
// of its streams waits ten minutes for a process cycle that never comes, and it only meets a
// restarted server when initialised again. Here the server's shutdown marks the stream lost,
// closing a dead client returns at once, and listing again meets a server that came back.
//
// Threads: listing and opening on the main thread; the process callback on JACK's thread,
// which only hands the port buffers to the I/O procedure; the shutdown callback on a JACK
// thread, which only raises the lost flag.
#pragma once

#include <string>
#include <vector>

#include "platform/audio/AudioBackend.h"

namespace platform {

class JackAudioBackend : public AudioBackend {
 public:
  static JackAudioBackend& instance();

  char const* name() const override { return "JACK"; }
  int deviceCount() override;
  bool describe(int index, AudioDeviceDescription& out) override;
  bool supportsRate(int index, double rate) override;
  bool canPair(int outputDevice, int inputDevice) override;
  std::unique_ptr<AudioStream> open(AudioStreamRequest const& request) override;
  // Asks the server (if one runs) for its clients again.
  void refresh() override;

 private:
  JackAudioBackend();
  struct Device {
    std::string client;
    std::vector<std::string> playbackPorts;  // the device's inputs: where our output goes
    std::vector<std::string> capturePorts;   // the device's outputs: where our input comes from
  };
  class Stream;
  std::vector<Device> devices_;
  std::vector<std::string> ownClients_;  // the clients of our open streams
  double rate_ = 0.0;
  int periodFrames_ = 0;
};

}  // namespace platform
