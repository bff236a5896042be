// The 16-QAM trellis code of 8 or 16 states (kind 3 or 4), three input bits per symbol; its
// tail symbols carry one data bit each.
#pragma once

#include "dsp/timecode/CTrellisCode.h"

class C16QAMTCM : public CTrellisCode {
 public:
  explicit C16QAMTCM(int kind);
};
