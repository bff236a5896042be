/*
 * Copies a caller's trellis tables into the base class, checking each entry on the way, and
 * supplies one ready-made code. The base class does the encoding and decoding.
 */
#include "dsp/timecode/CTable_TCM.h"

#include <cmath>

CTable_TCM::CTable_TCM(int constellation, int states, int branches, const double* I, const double* Q,
                       const int* outputs, const int* nextStates) {
  int inputBits = 0;
  while ((1 << inputBits) < branches) ++inputBits;
  // The input count must be a power of two, because a table index is the state shifted left by
  // inputBits plus the input: 4 branches give 2 bits, while 6 are turned away.
  if ((1 << inputBits) != branches || states < 1) return;
  setShape(states, inputBits, constellation, false);
  if (!status_) return;
  for (int s = 0; s < constellation; ++s) {
    pointI_[s] = I[s];
    pointQ_[s] = Q[s];
  }
  for (int i = 0; i < states * branches; ++i) {
    // The decoder indexes its distance and metric arrays with these values unchecked, so one bad
    // entry clears the status, and DecodeSequence then returns at once.
    if (outputs[i] < 0 || outputs[i] >= constellation || nextStates[i] < 0 || nextStates[i] >= states) {
      status_ = false;
      return;
    }
    output_[i] = outputs[i];
    next_[i] = nextStates[i];
  }
}

CTable_TCM CTable_TCM::eightPskSixteenStates() {
  static constexpr int kOutputs[64] = {0, 4, 2, 6, 1, 5, 3, 7, 4, 0, 6, 2, 5, 1, 7, 3, 2, 6, 0, 4, 3, 7,
                                       1, 5, 6, 2, 4, 0, 7, 3, 5, 1, 4, 0, 6, 2, 5, 1, 7, 3, 0, 4, 2, 6,
                                       1, 5, 3, 7, 6, 2, 4, 0, 7, 3, 5, 1, 2, 6, 0, 4, 3, 7, 1, 5};
  double I[8], Q[8];
  int next[64];
  for (int s = 0; s < 8; ++s) {
    I[s] = std::cos(s * 3.14159265358979323846 / 4.0);
    Q[s] = std::sin(s * 3.14159265358979323846 / 4.0);
  }
  // Replaces the rounded cosines and sines, so that points on the axes have exact zeros and the
  // diagonal ones equal magnitudes.
  I[1] = Q[1] = Q[3] = std::sqrt(0.5);
  I[3] = I[5] = Q[5] = Q[7] = -std::sqrt(0.5);
  I[7] = std::sqrt(0.5);
  I[2] = I[6] = Q[0] = Q[4] = 0.0;
  for (int i = 0; i < 64; ++i) next[i] = i & 15;
  return CTable_TCM(8, 16, 4, I, Q, kOutputs, next);
}
