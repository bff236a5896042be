// A tone filter for the simple timecode decoder's own tests: a low shelf at 260 Hz and a high
// shelf at 6 kHz (second order, shelf slope 1), both at the decoder's cut, per channel. It
// stands below the engine's equaliser, which the application hands the decoder, so the
// decoders' tests link nothing of the engine; the equaliser's own fitness as the tone filter is
// tested with the live inputs.
#pragma once

#include "dsp/timecode/CTimecodeToneFilter.h"

class ShelvingToneFilter final : public CTimecodeToneFilter {
 public:
  void start(int cutDb) override;
  void process(float* stereo, int frames) override;

 private:
  struct Biquad {
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double z1[2] = {}, z2[2] = {};
    float step(float x, int channel);
  };
  Biquad low_, high_;
};
