// Carries the engine's 44100 Hz stream across a device that runs at another rate, in both
// directions: output rendered at the engine rate is converted up (or down) to the device's
// frames, and device input is converted to engine frames, so that the live inputs get as many
// frames per block as the engine renders. The conversion is band-limited (libsamplerate's sinc
// filter, quality chosen for the engine's processor budget) and continuous from block to
// block.
//
// The engine's time is an integer frame clock: the next device block of n frames goes with
// engineFramesFor(n) engine frames, so the engine renders exactly engineRate frames per
// deviceRate device frames (at 48000 Hz with 512-frame blocks: 470 or 471 a block, 470.4 on
// average), never drifting however long it runs.
//
// Per device block, on the audio thread: e = engineFramesFor(n); convertInput (if there is
// input); render e frames into engineFrames(); stretch; advance(n).
//
// Threads: configure on a control thread (it makes the converters and sizes every buffer);
// the rest on the audio thread, without allocation.
#pragma once

#include <cstdint>
#include <vector>

#include "dsp/SincStreamResampler.h"

class RateStretch {
 public:
  static constexpr SincStreamResampler::Quality kQuality = SincStreamResampler::Quality::Medium;

  // Sizes everything for device blocks of up to maxDeviceFrames. Rates are whole hertz.
  void configure(double deviceRate, double engineRate, int outputChannels, int inputChannels,
                 int maxDeviceFrames);
  void reset();

  // Engine frames that go with the next `deviceFrames` device frames.
  int engineFramesFor(int deviceFrames) const;
  // The most engineFramesFor answers for one block of the configured size.
  int capacityFrames() const { return capacityFrames_; }

  // Where the output callback renders the engine frames (interleaved, output channels).
  float* engineFrames() { return engineOut_.data(); }
  // Converts the engine frames rendered for this block onto `deviceFrames` device frames.
  void stretch(float* deviceOut, int deviceFrames);

  // Converts `deviceFrames` frames of device input (interleaved, input channels) to
  // engineFramesFor(deviceFrames) engine frames; the result stays valid until the next call.
  float* convertInput(float const* deviceIn, int deviceFrames);

  // Moves the engine clock past a device block.
  void advance(int deviceFrames);

 private:
  int64_t deviceRate_ = 44100;
  int64_t engineRate_ = 44100;
  int64_t remainder_ = 0;  // engine time not yet whole frames, in 1 / deviceRate frames
  int capacityFrames_ = 0;
  std::vector<float> engineOut_;
  std::vector<float> engineIn_;
  SincStreamResampler up_;    // engine to device
  SincStreamResampler down_;  // device to engine
};
