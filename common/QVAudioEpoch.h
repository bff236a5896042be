// Counts finished audio callbacks, so that other threads can tell when the callback can no
// longer hold something they want to free. The device layer reports start, stop and the end
// of every callback; anyone may read.
#pragma once

#include <cstdint>

class QVAudioEpoch {
 public:
  static void deviceStarted();
  static void deviceStopped();
  static bool deviceRunning();
  // Called by the device layer as the last step of every callback (audio thread; lock-free).
  static void callbackEnded();
  static uint64_t current();
};
