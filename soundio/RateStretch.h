// Stretches engine frames (44100 Hz) linearly onto the device's frames when the device runs
// at another rate. The position between engine frames carries from one device block to the
// next, together with the last two engine frames, so that blocks join without a seam and the
// engine renders exactly 44100 frames per second of device time on average (at 48000 Hz with
// 512-frame blocks: 470 or 471 frames a block, 470.4 on average).
//
// Threads: configure on a control thread; the rest on the audio thread, without allocation.
#pragma once

#include <vector>

class RateStretch {
 public:
  // Sizes the buffers for device blocks of up to maxDeviceFrames.
  void configure(double deviceRate, double engineRate, int channels, int maxDeviceFrames);
  void reset();

  // Engine frames to render before stretching onto `deviceFrames` device frames.
  int engineFramesFor(int deviceFrames) const;
  // Where those frames go (interleaved); room for engineFramesFor(maxDeviceFrames) frames.
  float* engineFrames() { return storage_.data() + 2 * channels_; }
  int capacityFrames() const { return capacityFrames_; }
  // Writes deviceFrames interleaved frames from the rendered engine frames and moves on.
  void stretch(float* deviceOut, int deviceFrames);

  double step() const { return step_; }

 private:
  double step_ = 1.0;  // engine frames per device frame
  double position_ = 0.0;  // of the next device frame, in engine frames after the carried ones
  int channels_ = 2;
  int capacityFrames_ = 0;
  std::vector<float> storage_;  // two carried frames, then the newly rendered ones
};
