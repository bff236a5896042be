/*
 * Picks the backends from process-wide instances; callers borrow the pointers and must not delete
 * them.
 */
#include "platform/audio/AudioBackend.h"
#include "platform/audio/jack_device.h"
#include "platform/audio/null_device.h"
#include "platform/audio/portaudio_device.h"

namespace platform {

namespace {

// A device that fails to describe itself counts as absent, and one with inputs only does not count
// either.
bool anyOutputDevice(AudioBackend& backend) {
  for (int i = 0; i < backend.deviceCount(); ++i) {
    AudioDeviceDescription d;
    if (backend.describe(i, d) && !d.outputBufferChannels.empty()) return true;
  }
  return false;
}

}  // namespace

std::vector<AudioBackend*> audioBackends(bool refresh) {
  std::vector<AudioBackend*> backends;
  NullAudioBackend& null = NullAudioBackend::instance();
  // Tests and headless runs switch the null device on; they need no sound system probed.
  if (null.enabled()) return {&null};
  PortAudioBackend& portAudio = PortAudioBackend::instance();
  // The first call constructs the JACK backend, which already looks for a server, so it comes
  // after the null device's early return.
  JackAudioBackend& jack = JackAudioBackend::instance();
  if (refresh) {
    portAudio.refresh();
    jack.refresh();
  }
  backends.push_back(&portAudio);
  backends.push_back(&jack);
  if (!anyOutputDevice(portAudio) && !anyOutputDevice(jack)) backends.push_back(&null);
  return backends;
}

}  // namespace platform
