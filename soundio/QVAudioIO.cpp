/*
 * Forces the requested device index into the range of the device table, then opens that device
 * through CCAoutput with the caller's callbacks.
 */
#include "soundio/QVAudioIO.h"

#include <algorithm>

#include "soundio/CADevices.h"

QVAudioIO::QVAudioIO(int deviceIndex, CAIOCallback inputCallback, CAIOCallback outputCallback, int frames,
                     void* object, void*, int, int inputIndex, CCAoutput::Epoch epoch) {
  int const count = getAudioDeviceTotal(0, 0);
  if (count <= 0) return;
  // With 3 devices, 7 becomes 2 and -1 becomes 0.
  deviceIndex_ = std::clamp(deviceIndex, 0, count - 1);
  inputIndex_ = inputIndex;
  output_ = std::make_unique<CCAoutput>(deviceIndex_, inputIndex_, 44100, inputChannels_, outputChannels_,
                                        inputCallback, outputCallback, frames, object, epoch);
}

QVAudioIO::~QVAudioIO() = default;
