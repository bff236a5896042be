// CEqualizerToneFilter: the simple timecode decoder's tone filter as the live inputs build it,
// the engine's three-band equaliser with its low and high bands cut and its mid band flat. The
// equaliser's band gains glide in over its first 110 frames after start().
//
// Threads: as CTimecodeToneFilter (the decoder that owns it calls it).
#pragma once

#include "dsp/effects/CEffectEqualizerIIR.h"
#include "dsp/timecode/CTimecodeToneFilter.h"

class CEqualizerToneFilter final : public CTimecodeToneFilter {
 public:
  CEqualizerToneFilter();

  void start(int cutDb) override;
  void process(float* stereo, int frames) override;

 private:
  CEffectEqualizerIIR equalizer_;
};
