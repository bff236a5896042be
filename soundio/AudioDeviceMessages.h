// The device layer reports to standard output, as sound-system diagnostics always have here;
// lines are flushed at once so that they interleave correctly with the sound system's own.
// Never called from the audio callback.
#pragma once

void audioDevicePrint(char const* format, ...) __attribute__((format(printf, 1, 2)));
// A message that is a line of its own.
void audioDeviceLine(char const* text);

// While one of these lives, the messages above are dropped: the device table is rescanned
// quietly while a lost device is waited for, once a second. Main thread.
class AudioDeviceMessagesMuted {
 public:
  AudioDeviceMessagesMuted();
  ~AudioDeviceMessagesMuted();
  AudioDeviceMessagesMuted(AudioDeviceMessagesMuted const&) = delete;
  AudioDeviceMessagesMuted& operator=(AudioDeviceMessagesMuted const&) = delete;
};
