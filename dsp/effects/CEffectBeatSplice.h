// A quantiser whose steps run from 1/512 (amount 0) to 1.0 (amount 1000).
#pragma once

#include "dsp/effects/CEffectQuantiser.h"

class CEffectBeatSplice : public CEffectQuantiser {
 public:
  CEffectBeatSplice(void* owner, QVAudioSignalSource* source) : CEffectQuantiser(owner, source, 9, 23, 0) {}
};
