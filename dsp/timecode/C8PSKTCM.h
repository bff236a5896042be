// The 8-PSK trellis code of 8 or 16 states (kind 3 or 4), two input bits per symbol. The
// 8-state code's tail symbols carry one data bit each; the 16-state code's tails carry none.
#pragma once

#include "dsp/timecode/CTrellisCode.h"

class C8PSKTCM : public CTrellisCode {
 public:
  explicit C8PSKTCM(int kind);
};
