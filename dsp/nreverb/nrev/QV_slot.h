// A multi-channel work buffer of the reverb engine (one float array per channel).
#pragma once

#include <cstddef>
#include <vector>

class QV_slot {
 public:
  // Frees and allocates `channels` zeroed arrays of `size` samples. May throw std::bad_alloc.
  void alloc(long size, long channels);
  void free();
  void mute();
  long getsize() const { return size_; }
  long getchannels() const { return static_cast<long>(channels_.size()); }
  float* channel(long c) { return channels_[static_cast<size_t>(c)].data(); }
  float* L() { return channel(0); }
  float* R() { return channel(1); }

 private:
  long size_ = 0;
  std::vector<std::vector<float>> channels_;
};
