// The key lock's splice search over a stretch of the track read once into floats: the
// correlation of the crossfade's frames at the splice with the frames a lag away, for many lags.
// Each sum takes the same terms in the same order as the frame-by-frame correlation over the
// cached blocks, so the numbers are the same; four lags run side by side, which keeps the
// adders busy instead of each sum waiting on its last addition.
//
// Audio thread; fixed storage, nothing allocated.
#pragma once

class SpliceSearch {
 public:
  static constexpr int kFrames = 400;  // the frames compared (the key lock's crossfade)
  static constexpr int kMaxLags = 304;  // lags from lowestLag() on that the stretch holds

  // The frames compared and the frames around them, for lags lowestLag ... lowestLag + kMaxLags
  // - 1: fill x with the kFrames frames at the splice and y with kFrames + kMaxLags - 1 frames
  // from the splice plus lowestLag on, as float samples.
  void setLowestLag(int lag) { lowestLag_ = lag; }
  int lowestLag() const { return lowestLag_; }
  float* x(int channel) { return channel == 0 ? xLeft_ : xRight_; }
  float* y(int channel) { return channel == 0 ? yLeft_ : yRight_; }
  static constexpr int kYFrames = kFrames + kMaxLags - 1;

  // The correlations at `count` lags (each within the stretch), into `out`.
  void correlate(int const* lags, int count, double* out) const;

 private:
  // Four lags at once, as offsets into y.
  void correlate4(int const* offsets, double* out) const;

  int lowestLag_ = 0;
  float xLeft_[kFrames] = {}, xRight_[kFrames] = {};
  float yLeft_[kYFrames] = {}, yRight_[kYFrames] = {};
};
