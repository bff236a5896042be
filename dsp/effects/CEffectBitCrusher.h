// "Bit Crusher": a quantiser whose steps run from 1/512 (amount 0) to 0.5 (amount 1000).
#pragma once

#include "dsp/effects/CEffectQuantiser.h"

class CEffectBitCrusher : public CEffectQuantiser {
 public:
  CEffectBitCrusher(void* owner, QVAudioSignalSource* source) : CEffectQuantiser(owner, source, 8, 22, 1000) {}
};
