/*
 * Sets up the branch tables and constellation in the constructor, for CTrellisCode to encode and
 * decode from.
 */
#include "dsp/timecode/C8PSKTCM.h"

namespace {

int bitOf(int i, int n) { return (i >> n) & 1; }

// Single precision's square root of 1/2, as the points were always stored.
constexpr double kC = 0.7071068;

}  // namespace

C8PSKTCM::C8PSKTCM(int kind) {
  if (kind != 3 && kind != 4) return;
  bool sixteen = kind == 4;
  setShape(1 << kind, 2, 8, !sixteen);
  for (int i = 0; i < int(output_.size()); ++i) {
    if (sixteen) {
      output_[i] = bitOf(i, 3) | (bitOf(i, 0) ^ bitOf(i, 5)) << 1 | (bitOf(i, 1) ^ bitOf(i, 2) ^ bitOf(i, 4)) << 2;
      // The input becomes the low two state bits, so two zero inputs bring any state to 0. State 5
      // with input 2 is index 22, next state 6.
      next_[i] = i & 15;
    } else {
      output_[i] = bitOf(i, 0) | (bitOf(i, 1) ^ bitOf(i, 2) ^ bitOf(i, 3) ^ bitOf(i, 4)) << 1 |
                   (bitOf(i, 1) ^ bitOf(i, 2) ^ bitOf(i, 4)) << 2;
      next_[i] = (i >> 1) & 7;
    }
  }
  static constexpr double kAround[8][2] = {{1, 0}, {kC, kC}, {0, 1}, {-kC, kC}, {-1, 0}, {-kC, -kC}, {0, -1}, {kC, -kC}};
  // Entries 2m and 2m + 1 are opposite points: in the 8-state code, branches differing only in
  // input bit 0 share a next state and need the widest spacing.
  static constexpr double kPaired[8][2] = {{1, 0}, {-1, 0}, {kC, kC}, {-kC, -kC}, {-kC, kC}, {kC, -kC}, {0, 1}, {0, -1}};
  for (int s = 0; s < 8; ++s) {
    pointI_[s] = sixteen ? kAround[s][0] : kPaired[s][0];
    pointQ_[s] = sixteen ? kAround[s][1] : kPaired[s][1];
  }
}
