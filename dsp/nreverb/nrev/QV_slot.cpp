/*
 * Allocates, releases and zeroes the per-channel arrays of a work buffer.
 */
#include "dsp/nreverb/nrev/QV_slot.h"

#include <algorithm>

void QV_slot::alloc(long size, long channels) {
  free();
  // Built aside and swapped in, so a throw leaves the slot empty with size 0.
  std::vector<std::vector<float>> fresh(static_cast<size_t>(channels));
  for (auto& c : fresh) c.assign(static_cast<size_t>(size), 0.0f);
  channels_.swap(fresh);
  size_ = size;
}

void QV_slot::free() {
  channels_.clear();
  channels_.shrink_to_fit();
  size_ = 0;
}

void QV_slot::mute() {
  for (auto& c : channels_) std::fill(c.begin(), c.end(), 0.0f);
}
