/*
 * Converts audio between an engine and a device whose rates may differ, with one integer remainder
 * deciding how many engine frames go with each device block. convertInput and stretch both take
 * their count from engineFramesFor, which leaves the clock alone, so they agree within a block
 * until advance moves it. configure must come first, since it sizes the buffers and sets up the
 * converters.
 */
#include "soundio/RateStretch.h"

#include <algorithm>
#include <cmath>

void RateStretch::configure(double deviceRate, double engineRate, int outputChannels, int inputChannels,
                            int maxDeviceFrames) {
  deviceRate_ = std::max<int64_t>(1, std::llround(deviceRate));
  engineRate_ = std::max<int64_t>(1, std::llround(engineRate));
  maxDeviceFrames = std::max(1, maxDeviceFrames);
  remainder_ = 0;
  // The clock's remainder is below one frame, so a block never takes more than this.
  capacityFrames_ = static_cast<int>((maxDeviceFrames * engineRate_ + deviceRate_ - 1) / deviceRate_) + 1;
  double const upRatio = static_cast<double>(deviceRate_) / static_cast<double>(engineRate_);
  engineOut_.assign(static_cast<size_t>(capacityFrames_) * std::max(1, outputChannels), 0.0f);
  up_.configure(upRatio, std::max(1, outputChannels), capacityFrames_, maxDeviceFrames, kQuality);
  if (inputChannels > 0) {
    engineIn_.assign(static_cast<size_t>(capacityFrames_) * inputChannels, 0.0f);
    down_.configure(1.0 / upRatio, inputChannels, maxDeviceFrames, capacityFrames_, kQuality);
  }
}

void RateStretch::reset() {
  remainder_ = 0;
  up_.reset();
  down_.reset();
}

int RateStretch::engineFramesFor(int deviceFrames) const {
  if (deviceFrames <= 0) return 0;
  // From a zero remainder at 48000 and 44100 Hz, 512-frame blocks give 470, 470, then 471, as the
  // remainder goes 19200, 38400, 9600.
  int64_t const frames = (remainder_ + deviceFrames * engineRate_) / deviceRate_;
  // A block longer than configured must not run past the engine buffers.
  return static_cast<int>(std::min<int64_t>(frames, capacityFrames_));
}

void RateStretch::advance(int deviceFrames) {
  if (deviceFrames <= 0) return;
  remainder_ = (remainder_ + deviceFrames * engineRate_) % deviceRate_;
}

void RateStretch::stretch(float* deviceOut, int deviceFrames) {
  up_.process(engineOut_.data(), engineFramesFor(deviceFrames), deviceOut, deviceFrames);
}

float* RateStretch::convertInput(float const* deviceIn, int deviceFrames) {
  down_.process(deviceIn, deviceFrames, engineIn_.data(), engineFramesFor(deviceFrames));
  return engineIn_.data();
}
