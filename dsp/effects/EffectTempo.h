// The tempo a tempo-synced effect sets itself up for: the source's current tempo, 120 BPM
// when the effect has no source, and never below 60 BPM. Read on the thread that makes the
// setting, once per setting.
#pragma once

#include <algorithm>

#include "dsp/mixer/QVAudioSignalSource.h"

inline float effectSyncTempo(QVAudioSignalSource* source) {
  float const tempo = source != nullptr ? source->GetCurrentBPM() : 120.0f;
  return std::max(60.0f, tempo);
}
