// The median of the last 3 or 5 values, and the spread (largest minus smallest) of that window.
// The timecode tracker smooths its level and its peak bin with these; the demodulator its
// positions. Fixed-size state, so updating never allocates.
#pragma once

#include <algorithm>
#include <array>

template <typename T, int N>
class CRunningMedian {
  static_assert(N == 3 || N == 5, "medians of 3 or 5 values");

 public:
  static constexpr int kLength = N;

  // Adds x and returns the median of the window; `spread` (when given) gets its range.
  T filter(T x, T* spread = nullptr) {
    window_[next_] = x;
    next_ = (next_ + 1) % N;
    if (filled_ < N) ++filled_;
    std::array<T, N> sorted = window_;
    std::sort(sorted.begin(), sorted.end());
    if (spread) *spread = sorted[N - 1] - sorted[0];
    return sorted[N / 2];
  }
  int filled() const { return filled_; }
  void clear() {
    window_.fill(T{});
    next_ = 0;
    filled_ = 0;
  }

 private:
  std::array<T, N> window_{};
  int next_ = 0;
  int filled_ = 0;
};

template <typename T>
using CThreePointMedian = CRunningMedian<T, 3>;
template <typename T>
using CFivePointMedian = CRunningMedian<T, 5>;
