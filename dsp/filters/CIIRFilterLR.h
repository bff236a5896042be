// A band filter object the equaliser keeps per band but never runs: a band number and a
// zeroed state of sixteen values per channel.
#pragma once

class CIIRFilterLR {
 public:
  explicit CIIRFilterLR(int band) : band_(band) {}
  int band() const { return band_; }

 private:
  int band_;
  [[maybe_unused]] double state_[2][16] = {};
};
