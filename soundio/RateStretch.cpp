#include "soundio/RateStretch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

void RateStretch::configure(double deviceRate, double engineRate, int channels, int maxDeviceFrames) {
  step_ = deviceRate > 0 ? engineRate / deviceRate : 1.0;
  channels_ = std::max(1, channels);
  // The carried position lies in [-2, 1), so a block needs at most (frames - 1) x step + 3.
  capacityFrames_ = static_cast<int>(std::ceil((std::max(1, maxDeviceFrames) - 1) * step_)) + 3;
  storage_.assign(static_cast<size_t>(capacityFrames_ + 2) * channels_, 0.0f);
  reset();
}

void RateStretch::reset() {
  position_ = 0.0;
  std::fill(storage_.begin(), storage_.end(), 0.0f);
}

int RateStretch::engineFramesFor(int deviceFrames) const {
  if (deviceFrames <= 0) return 0;
  double last = position_ + (deviceFrames - 1) * step_;
  int frames = static_cast<int>(std::floor(last)) + 2;
  return std::clamp(frames, 0, capacityFrames_);
}

void RateStretch::stretch(float* deviceOut, int deviceFrames) {
  int rendered = engineFramesFor(deviceFrames);
  int highest = rendered + 1;  // storage index of the last rendered frame
  float const* s = storage_.data();
  for (int j = 0; j < deviceFrames; ++j) {
    double x = position_ + j * step_;
    double base = std::floor(x);
    int left = std::clamp(static_cast<int>(base) + 2, 0, highest);
    int right = std::min(left + 1, highest);
    float t = static_cast<float>(x - base);
    for (int c = 0; c < channels_; ++c) {
      float a = s[left * channels_ + c];
      float b = s[right * channels_ + c];
      deviceOut[j * channels_ + c] = a + (b - a) * t;
    }
  }
  position_ += deviceFrames * step_ - rendered;
  // The last two rendered frames become the carried ones.
  if (rendered >= 2) {
    std::memmove(storage_.data(), storage_.data() + static_cast<size_t>(rendered) * channels_,
                 sizeof(float) * 2 * channels_);
  } else if (rendered == 1) {
    std::memmove(storage_.data(), storage_.data() + static_cast<size_t>(channels_), sizeof(float) * 2 * channels_);
  }
}
