// The common ground of the timecode trellis codes: a state machine that turns each symbol's
// input bits into a constellation point, its encoder, and the Viterbi decoder that recovers
// the most likely input bits from received points by squared Euclidean branch metrics.
// C8PSKTCM, C16QAMTCM and CTable_TCM fill in the tables.
//
// Threads: built on a control thread (the tables are sized there); encoding and decoding run
// on the caller's thread and never allocate.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

class CTrellisCode {
 public:
  static constexpr int kMaxStates = 64;

  virtual ~CTrellisCode() = default;

  // Encodes `bitCount` bits of `bits`, least significant first, into I/Q points from `state`
  // (updated); returns the number of symbols written. The data symbols take the code's input
  // bits each, then `tailCount` tail symbols end in state 0: for codes whose tails carry data
  // (tailCarriesBit) each tail takes one of the last `tailCount` bits, otherwise input 0.
  int EncodeSequence(uint64_t bits, double* I, double* Q, int& state, int bitCount, int tailCount) const;

  // Decodes `symbolCount` received points of which the last `tailCount` are tails; returns
  // the data word in the encoder's bit order. `metrics` and `survivors` (when given, one per
  // state) receive each state's final path metric and word; metrics[0] is the metric of the
  // path that ends where the tails lead.
  uint64_t DecodeSequence(const double* I, const double* Q, int symbolCount, int tailCount, double* metrics,
                          uint64_t* survivors);

  bool GetStatus() const { return status_; }
  int GetNumStates() const { return states_; }
  int inputBits() const { return inputBits_; }
  bool tailCarriesBit() const { return tailCarriesBit_; }
  void ClearArrays();
  // Data bits for a frame: the tails carry one each only where tailCarriesBit.
  int dataBits(int bitCount, int tailCount) const { return tailCarriesBit_ ? bitCount - tailCount : bitCount; }

  int outputAt(int index) const { return output_[index]; }
  int nextStateAt(int index) const { return next_[index]; }
  double pointI(int s) const { return pointI_[s]; }
  double pointQ(int s) const { return pointQ_[s]; }

 protected:
  // Sizes the tables for `states` states of `inputBits` input bits each.
  void setShape(int states, int inputBits, int constellation, bool tailCarriesBit);

  bool status_ = false;
  int states_ = 0;
  int inputBits_ = 0;
  bool tailCarriesBit_ = false;
  std::vector<int> output_;  // per index state x branches + input
  std::vector<int> next_;
  std::vector<double> pointI_, pointQ_;

 private:
  void step(const double* distances, int inputsUsed, int shift);

  std::array<double, kMaxStates> metric_{}, nextMetric_{};
  std::array<uint64_t, kMaxStates> survivor_{}, nextSurvivor_{};
  std::array<double, 16> distance_{};
};
