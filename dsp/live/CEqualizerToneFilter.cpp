/*
 * Runs interleaved stereo through an equaliser whose two outer bands are cut by the same amount,
 * set before it starts, while the mid band stays untouched.
 */
#include "dsp/live/CEqualizerToneFilter.h"

namespace {

constexpr int kLowBand = 1;
constexpr int kHighBand = 3;

}  // namespace

CEqualizerToneFilter::CEqualizerToneFilter() : equalizer_(nullptr, nullptr) {}

void CEqualizerToneFilter::start(int cutDb) {
  equalizer_.setparam(kLowBand, cutDb);
  equalizer_.setparam(kHighBand, cutDb);
  // The equaliser only filters while started.
  equalizer_.start();
}

void CEqualizerToneFilter::process(float* stereo, int frames) {
  equalizer_.process(reinterpret_cast<float(*)[2]>(stereo), frames, 0.0f);
}
