// A fixed band-split filter: low (below about 330 Hz), mid or high (above about 8 kHz) band,
// designed once, run on interleaved stereo with a state per channel. The channel equaliser no
// longer splits with it: its three bands add up to the input only within about 3 dB, where
// CIIRFilterLR's add up flat. The thread that runs it owns it; it never allocates.
#pragma once

class CIIRFilterBessel {
 public:
  enum Band : int { kLow = 0, kMid = 1, kHigh = 2 };

  explicit CIIRFilterBessel(int band);

  // `count` interleaved samples (2 x frames) from source into destination; the two may be the
  // same buffer.
  void process(float const* source, float* destination, int count);
  void resetState();

  int band() const { return band_; }

 private:
  int band_;
  double state_[2][8] = {};  // per channel: y[n-1], y[n-2] of each section in turn
};
