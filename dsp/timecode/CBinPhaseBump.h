// Symbol timing from a detector's powers: over each group of `length` powers, the first index
// of the largest one and the phase (length - 1 - index) / length since that moment.
#pragma once

#include <array>

class CBinPhaseBump {
 public:
  static constexpr int kMaxLength = 16;

  void setLength(int length) { length_ = length < 1 ? 1 : (length > kMaxLength ? kMaxLength : length); }
  int length() const { return length_; }
  // Adds a power; true when it completed a group (peakIndex, peakPower and phase then hold it).
  bool BumpBinPhase(double power) {
    powers_[filled_++] = power;
    if (filled_ < length_) return false;
    filled_ = 0;
    peakIndex_ = 0;
    for (int i = 1; i < length_; ++i)
      if (powers_[i] > powers_[peakIndex_]) peakIndex_ = i;
    peakPower_ = powers_[peakIndex_];
    phase_ = double(length_ - 1 - peakIndex_) / length_;
    return true;
  }
  int peakIndex() const { return peakIndex_; }
  double peakPower() const { return peakPower_; }
  double phase() const { return phase_; }
  void clear() {
    filled_ = 0;
    peakIndex_ = 0;
    peakPower_ = 0.0;
    phase_ = 0.0;
  }

 private:
  std::array<double, kMaxLength> powers_{};
  int length_ = 8;
  int filled_ = 0;
  int peakIndex_ = 0;
  double peakPower_ = 0.0;
  double phase_ = 0.0;
};
