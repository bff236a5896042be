// The PortAudio backend: ALSA and JACK host APIs (PulseAudio and PipeWire reach it through
// their ALSA plugins and JACK). Streams take float samples, one buffer per channel, with a
// fixed callback size. Initialising never starts a JACK server, and ALSA's own error noise
// on standard error is silenced.
#pragma once

#include <string>
#include <vector>

#include "platform/audio/AudioBackend.h"

namespace platform {

class PortAudioBackend : public AudioBackend {
 public:
  static PortAudioBackend& instance();

  // Lists the devices again (PortAudio only sees devices added since by re-initialising).
  void rescan();

  char const* name() const override { return "PortAudio"; }
  int deviceCount() override;
  bool describe(int index, AudioDeviceDescription& out) override;
  bool supportsRate(int index, double rate) override;
  bool canPair(int outputDevice, int inputDevice) override;
  std::unique_ptr<AudioStream> open(AudioStreamRequest const& request) override;

  // Virtual ALSA plugin devices report 128 channels; such counts are shown as stereo.
  static int plausibleChannels(int reported, bool alsaHost);
  // A unique display name: a name met before gets " (<host API>)", then a number.
  static std::string uniqueName(std::string const& name, std::string const& hostApi,
                                std::vector<std::string> const& taken);

 private:
  PortAudioBackend();
  ~PortAudioBackend() override;
  struct Entry {
    int paIndex;
    std::string name;
    std::string hostApi;
    int hostApiIndex;
    bool alsa;
  };
  class Stream;
  bool initialised_ = false;
  std::vector<Entry> entries_;
};

}  // namespace platform
