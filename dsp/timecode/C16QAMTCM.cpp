/*
 * Fills the transition, output and point tables once, at construction; CTrellisCode then encodes
 * and decodes from them.
 */
#include "dsp/timecode/C16QAMTCM.h"

namespace {

int bit(int i, int n) { return (i >> n) & 1; }

}  // namespace

C16QAMTCM::C16QAMTCM(int kind) {
  if (kind != 3 && kind != 4) return;
  bool sixteen = kind == 4;
  setShape(1 << kind, 3, 16, true);
  for (int i = 0; i < int(output_.size()); ++i) {
    if (sixteen) {
      output_[i] = bit(i, 0) | (bit(i, 2) ^ bit(i, 3) ^ bit(i, 5)) << 1 | (bit(i, 1) ^ bit(i, 6)) << 2 | bit(i, 4) << 3;
      // Input bit 0 never reaches the next state, so a tail symbol can carry data in it and still
      // steer the state. State 5 with input 3 is index 43, which gives point 5 and next state 5.
      next_[i] = (i >> 1) & 15;
    } else {
      output_[i] = bit(i, 0) | (bit(i, 2) ^ bit(i, 3)) << 1 | (bit(i, 1) ^ bit(i, 5)) << 2 | bit(i, 4) << 3;
      next_[i] = ((i >> 1) & 3) | ((i >> 2) & 4);
    }
  }
  static constexpr int kPoints[16][2] = {{1, -1},  {-3, 3}, {-3, -1}, {1, 3},   {3, -3}, {-1, 1}, {-1, -3}, {3, 1},
                                         {-1, -1}, {3, 3},  {3, -1},  {-1, 3},  {-3, -3}, {1, 1}, {1, -3},  {-3, 1}};
  for (int s = 0; s < 16; ++s) {
    pointI_[s] = kPoints[s][0] / 3.0;
    pointQ_[s] = kPoints[s][1] / 3.0;
  }
}
