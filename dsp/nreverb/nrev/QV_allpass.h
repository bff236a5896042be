// A Schroeder allpass section of the reverb network (output b - input, feedback f). Sized on a
// control thread; processed by one thread.
#pragma once

#include <vector>

#include "dsp/base/RingPrefetch.h"
#include "dsp/nreverb/nrev/QV_utils.h"

class QV_diag;

class QV_allpass {
 public:
  explicit QV_allpass(QV_diag* diag = nullptr) : diag_(diag) {}

  void setsize(long size);  // at least 1
  long getsize() const { return static_cast<long>(buffer_.size()); }
  void setfeedback(float f) { feedback_ = f; }
  float getfeedback() const { return feedback_; }
  void mute();

  float process(float input) {
    float const b = QV_utils::undenormal(buffer_[index_]);
    buffer_[index_] = input + feedback_ * b;
    if (++index_ >= static_cast<long>(buffer_.size())) index_ = 0;
    return b - input;
  }
  float operator()(float input) { return process(input); }
  // Hints the cache with the stretch of the line the next `frames` frames go through.
  void prefetch(long frames) const {
    ring_prefetch::forWriting(buffer_.data(), static_cast<long>(buffer_.size()), index_, frames);
  }
  // The section over a block in place: exactly the numbers `process` gives frame by frame.
  // Within a run that the line does not wrap in, each frame reads a value written a whole line
  // earlier, so the frames do not wait on each other and the run is done in vectors.
  void processBlock(float* samples, long frames);

 private:
  QV_diag* diag_;
  std::vector<float> buffer_ = std::vector<float>(1, 0.0f);
  float feedback_ = 0.0f;
  long index_ = 0;
};
