/*
 * Encodes and decodes trellis codes from tables that a derived class fills after setShape. Both
 * directions index the tables by state and input together. EncodeSequence walks one path through
 * them; DecodeSequence is a Viterbi search that keeps, for each state, the cheapest path's cost
 * and its input bits, advanced by step once per symbol. The decoder starts from state 0, so a
 * sequence meant for it must be encoded from state 0 too.
 */
#include "dsp/timecode/CTrellisCode.h"

#include <algorithm>

void CTrellisCode::setShape(int states, int inputBits, int constellation, bool tailCarriesBit) {
  states_ = states;
  inputBits_ = inputBits;
  tailCarriesBit_ = tailCarriesBit;
  output_.assign(size_t(states) << inputBits, 0);
  next_.assign(size_t(states) << inputBits, 0);
  pointI_.assign(size_t(constellation), 0.0);
  pointQ_.assign(size_t(constellation), 0.0);
  // The working arrays have a fixed size, so a larger code is marked unusable here and
  // DecodeSequence returns 0 for it.
  status_ = states <= kMaxStates && constellation <= int(distance_.size());
}

void CTrellisCode::ClearArrays() {
  metric_.fill(0.0);
  nextMetric_.fill(0.0);
  survivor_.fill(0);
  nextSurvivor_.fill(0);
}

int CTrellisCode::EncodeSequence(uint64_t bits, double* I, double* Q, int& state, int bitCount,
                                 int tailCount) const {
  int data = dataBits(bitCount, tailCount);
  int symbols = (data + inputBits_ - 1) / inputBits_;
  int mask = (1 << inputBits_) - 1;
  int written = 0;
  auto emit = [&](int input) {
    int index = (state << inputBits_) + input;
    int point = output_[index];
    I[written] = pointI_[point];
    Q[written] = pointQ_[point];
    ++written;
    state = next_[index];
  };
  for (int s = 0; s < symbols; ++s) emit(int(bits >> (s * inputBits_)) & mask);
  for (int t = 0; t < tailCount; ++t) emit(tailCarriesBit_ ? int(bits >> (data + t)) & 1 : 0);
  return written;
}

// One trellis step over every state: `inputsUsed` inputs per state, each branch's input put
// into the survivor word at bit `shift`. Unreached states carry 1e20 and never win.
void CTrellisCode::step(const double* distances, int inputsUsed, int shift) {
  // Starts above the 1e20 of an unreached state, so that even such a state's branches can fill an
  // entry.
  std::fill(nextMetric_.begin(), nextMetric_.begin() + states_, 1e30);
  for (int s = 0; s < states_; ++s) {
    for (int input = 0; input < inputsUsed; ++input) {
      int index = (s << inputBits_) + input;
      double candidate = metric_[s] + distances[output_[index]];
      int n = next_[index];
      // On equal cost the branch met first stays, that of the lower state and then the lower
      // input.
      if (candidate < nextMetric_[n]) {
        nextMetric_[n] = candidate;
        nextSurvivor_[n] = survivor_[s] | (uint64_t(input) << shift);
      }
    }
  }
  // The new values are gathered apart and copied only now, because a state's old metric and
  // survivor are still needed while other states' branches are being written.
  std::copy(nextMetric_.begin(), nextMetric_.begin() + states_, metric_.begin());
  std::copy(nextSurvivor_.begin(), nextSurvivor_.begin() + states_, survivor_.begin());
}

uint64_t CTrellisCode::DecodeSequence(const double* I, const double* Q, int symbolCount, int tailCount,
                                      double* metrics, uint64_t* survivors) {
  if (!status_ || symbolCount <= 0) return 0;
  tailCount = std::clamp(tailCount, 0, symbolCount);
  std::fill(metric_.begin(), metric_.begin() + states_, 1e20);
  // Only state 0 starts without cost, which rules out paths that begin anywhere else.
  metric_[0] = 0.0;
  std::fill(survivor_.begin(), survivor_.begin() + states_, 0);
  int points = int(pointI_.size());
  int shift = 0;
  for (int k = 0; k < symbolCount; ++k) {
    for (int p = 0; p < points; ++p) {
      double di = I[k] - pointI_[p], dq = Q[k] - pointQ_[p];
      // Squared distances need no root: their sum along a path ranks the paths by likelihood under
      // Gaussian noise.
      distance_[p] = di * di + dq * dq;
    }
    bool tail = k >= symbolCount - tailCount;
    if (!tail) {
      step(distance_.data(), 1 << inputBits_, shift);
      // The shift follows the bits decoded so far, which must fit the 64-bit survivor word. Nine
      // symbols of 2 bits fill bits 0 to 17, and a tail bit would come next at 18.
      shift += inputBits_;
    } else if (tailCarriesBit_) {
      step(distance_.data(), 2, shift);
      shift += 1;
    } else {
      // Only input 0 is tried, as the encoder sends it here; this narrows the possible paths and
      // adds no bits.
      step(distance_.data(), 1, shift);
    }
  }
  // The cheapest end state wins, whichever it is; the path is not required to finish in state 0.
  int best = 0;
  for (int s = 1; s < states_; ++s)
    if (metric_[s] < metric_[best]) best = s;
  if (metrics) std::copy(metric_.begin(), metric_.begin() + states_, metrics);
  if (survivors) std::copy(survivor_.begin(), survivor_.begin() + states_, survivors);
  return survivor_[best];
}
