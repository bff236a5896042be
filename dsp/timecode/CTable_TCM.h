// A trellis code given entirely by tables: constellation points, per index (state x branches
// + input) the output point and the next state. Its tail symbols take input 0. The status is
// false when the tables do not fit together (a next state or point out of range).
#pragma once

#include "dsp/timecode/CTrellisCode.h"

class CTable_TCM : public CTrellisCode {
 public:
  CTable_TCM(int constellation, int states, int branches, const double* I, const double* Q, const int* outputs,
             const int* nextStates);

  // The demodulator's 16-state 8-PSK table code.
  static CTable_TCM eightPskSixteenStates();
};
