// A damped feedback comb of the reverb network: the delayed sample passes a one-pole low-pass
// (damp) before it is fed back with gain g. Sized on a control thread; processed by one thread.
#pragma once

#include <vector>

#include "dsp/nreverb/nrev/QV_utils.h"

class QV_diag;

class QV_comb {
 public:
  explicit QV_comb(QV_diag* diag = nullptr) : diag_(diag) {}

  void setsize(long size);  // at least 1
  long getsize() const { return static_cast<long>(buffer_.size()); }
  void setfeedback(float g) { feedback_ = g; }
  float getfeedback() const { return feedback_; }
  void setdamp(float d) {
    damp1_ = d;
    damp2_ = 1.0f - d;
  }
  float getdamp() const { return damp1_; }
  void mute();

  float process(float input) {
    float const output = QV_utils::undenormal(buffer_[index_]);
    store_ = QV_utils::undenormal(output * damp2_ + store_ * damp1_);
    buffer_[index_] = input + store_ * feedback_;
    if (++index_ >= static_cast<long>(buffer_.size())) index_ = 0;
    return output;
  }
  float operator()(float input) { return process(input); }

 private:
  QV_diag* diag_;
  std::vector<float> buffer_ = std::vector<float>(1, 0.0f);
  float feedback_ = 0.0f;
  float store_ = 0.0f;
  float damp1_ = 0.0f, damp2_ = 1.0f;
  long index_ = 0;
};
