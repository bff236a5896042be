// The PortAudio backend: the ALSA host API (PulseAudio and PipeWire reach it through their
// ALSA plugins; JACK has a backend of its own, jack_device.h). Streams take float samples, one buffer per channel, with a
// fixed callback size. Initialising never starts a JACK server, and ALSA's own error noise
// on standard error is silenced.
#pragma once

#include <string>
#include <vector>

#include "platform/audio/AudioBackend.h"

struct PaDeviceInfo;

namespace platform {

class PortAudioBackend : public AudioBackend {
 public:
  static PortAudioBackend& instance();

  // Lists the devices PortAudio knows again (it only sees devices added since when initialised
  // again: refresh).
  void rescan();
  void refresh() override;

  char const* name() const override { return "PortAudio"; }
  int deviceCount() override;
  bool describe(int index, AudioDeviceDescription& out) override;
  bool supportsRate(int index, double rate) override;
  bool canPair(int outputDevice, int inputDevice) override;
  std::unique_ptr<AudioStream> open(AudioStreamRequest const& request) override;

  // The ALSA plugins of the sound servers ("default", "pulse", "pipewire") report what their
  // server could mix, 64 or more; such counts are shown as stereo. Hardware keeps its count.
  static int plausibleChannels(int reported, bool alsaHost, std::string const& name);
  static bool isVirtualPlugin(std::string const& name);
  // The ALSA name a PortAudio ALSA device opens, to ask ALSA its block sizes: "hw:1,0" from
  // the end of a card's device name, else the name itself (plugins such as "default", "dmix").
  static std::string alsaPcmName(std::string const& name);
  // A unique display name: a name met before gets " (<host API>)", then a number.
  static std::string uniqueName(std::string const& name, std::string const& hostApi,
                                std::vector<std::string> const& taken);

 private:
  PortAudioBackend();
  ~PortAudioBackend() override;
  struct Entry {
    int paIndex = -1;
    std::string rawName;  // as PortAudio names it
    std::string name;     // unique in the list
    std::string hostApi;
    int hostApiIndex = -1;
    bool alsa = false;
    // The block sizes the device takes, asked of ALSA when listed.
    int smallestFrames = 0, largestFrames = 0, currentFrames = 0;
  };
  class Stream;
  friend class Stream;
  static void defaultPeriodRange(PaDeviceInfo const& info, Entry& e);
  bool initialised_ = false;
  int openStreams_ = 0;  // main thread
  std::vector<Entry> entries_;
};

}  // namespace platform
