// A stereo delay ring of a fixed length: the timecode decoder's input delay (which holds the
// signal back by the tracker's latency) and the demodulator's symbol store. Sized when built;
// storing and reading never allocate.
#pragma once

#include <algorithm>
#include <vector>

class CZinvStereo {
 public:
  explicit CZinvStereo(long length) : left_(size_t(length), 0.0f), right_(size_t(length), 0.0f) {}

  // Per sample: outputs the value stored `length` samples earlier and stores the new one.
  // The outputs may be the inputs.
  void DelayIt(const float* inL, const float* inR, float* outL, float* outR, long n) {
    for (long i = 0; i < n; ++i) {
      float l = inL[i], r = inR[i];
      outL[i] = left_[size_t(index_)];
      outR[i] = right_[size_t(index_)];
      left_[size_t(index_)] = l;
      right_[size_t(index_)] = r;
      if (++index_ == GetStateLen()) index_ = 0;
    }
  }
  void StoreIt(const float* inL, const float* inR, long n) {
    for (long i = 0; i < n; ++i) {
      left_[size_t(index_)] = inL[i];
      right_[size_t(index_)] = inR[i];
      if (++index_ == GetStateLen()) index_ = 0;
    }
  }
  // Copies min(n, length) samples starting `offset` samples after the write index, wrapping.
  void GetState(float* outL, float* outR, long n, long offset) const {
    long length = GetStateLen();
    if (n > length) n = length;
    long at = ((index_ + offset) % length + length) % length;
    for (long i = 0; i < n; ++i) {
      outL[i] = left_[size_t(at)];
      outR[i] = right_[size_t(at)];
      if (++at == length) at = 0;
    }
  }
  // 0, or -1 (nothing changed) when n is not the ring's length.
  int SetState(const float* inL, const float* inR, long n) {
    if (n != GetStateLen()) return -1;
    left_.assign(inL, inL + n);
    right_.assign(inR, inR + n);
    return 0;
  }
  void ClearState() {
    std::fill(left_.begin(), left_.end(), 0.0f);
    std::fill(right_.begin(), right_.end(), 0.0f);
    index_ = 0;
  }
  long GetStateLen() const { return long(left_.size()); }
  long GetStateIndex() const { return index_; }
  void SetStateIndex(long index) { index_ = index >= 0 && index < GetStateLen() ? index : 0; }

 private:
  std::vector<float> left_, right_;
  long index_ = 0;
};
