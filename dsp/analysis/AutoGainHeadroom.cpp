/*
 * Caps a loudness gain by the peak's headroom.
 */
#include "dsp/analysis/AutoGainHeadroom.h"

#include <algorithm>
#include <cmath>

float headroomLimitedAutoGain(float loudnessGainDb, float peak) {
  // A NaN or infinite peak sets no cap.
  if (!(peak > 0.0f) || !std::isfinite(peak)) return loudnessGainDb;
  float const headroomDb = -20.0f * std::log10(peak);
  // Peak 0.5 caps it near -2.5 dB (6.0 - 8.5).
  return std::min(loudnessGainDb, headroomDb - kAutoGainAppliedOverStoredDb);
}
