// A plain delay line of the reverb engine. Size 0 passes the input through. A line given a
// capacity up front (reserve) changes size within it without allocating, so the owner may
// resize it on the audio thread; beyond the capacity a resize allocates.
#pragma once

#include <vector>

#include "dsp/base/RingPrefetch.h"
#include "dsp/nreverb/nrev/QV_utils.h"

class QV_diag;

class QV_delay {
 public:
  explicit QV_delay(QV_diag* diag = nullptr) : diag_(diag) {}

  void reserve(long capacity) { buffer_.reserve(static_cast<size_t>(capacity)); }
  long capacity() const { return static_cast<long>(buffer_.capacity()); }
  // Carries the held samples over in order of age (the newest when shrinking).
  void setsize(long size);
  long getsize() const { return static_cast<long>(buffer_.size()); }
  void mute();

  float process(float input) {
    if (buffer_.empty()) return input;
    float const output = QV_utils::undenormal(buffer_[index_]);
    buffer_[index_] = input;
    if (++index_ >= static_cast<long>(buffer_.size())) index_ = 0;
    return output;
  }
  float operator()(float input) { return process(input); }
  // Hints the cache with the stretch of the line the next `frames` frames go through.
  void prefetch(long frames) const {
    ring_prefetch::forWriting(buffer_.data(), static_cast<long>(buffer_.size()), index_, frames);
  }

 private:
  QV_diag* diag_;
  std::vector<float> buffer_;
  long index_ = 0;
};
