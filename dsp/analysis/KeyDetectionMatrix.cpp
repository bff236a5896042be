#include "dsp/analysis/KeyDetectionMatrix.h"

#include <cmath>
#include <numbers>

namespace {

// A quarter of the pitches from A1 (55 Hz) to G#2: the kernels are applied at half the rate
// they were built for, which lifts them by an octave, so octave 0 starts at 27.5 Hz.
constexpr double BASE_FREQUENCIES[12] = {
    13.75,        14.5676171875, 15.4338671875, 16.3516015625, 17.32390625, 18.3540625,
    19.4453125,   20.60171875,   21.826796875,  23.1246875,    24.4996875,  25.9565625};

// A window value below this share of its peak weighs nothing a segment's energies could show.
constexpr double kNegligibleWindow = 1e-20;

}  // namespace

double KeyDetectionMatrix::baseFrequency(int pitchClass) { return BASE_FREQUENCIES[pitchClass]; }

KeyDetectionMatrix::KeyDetectionMatrix(int rate)
    : kernel_(static_cast<size_t>(OCTAVES) * SEGMENT_SAMPLES * PITCH_CLASSES),
      floatKernel_(static_cast<size_t>(OCTAVES) * SEGMENT_SAMPLES * FLOAT_STRIDE),
      rate_(rate) {
  const double r = rate > 0 ? rate : 1;
  for (int j = 0; j < OCTAVES; ++j) {
    const double octaveScale = std::ldexp(1.0, j);
    const double gain = (1.0 / r) / std::sqrt(std::ldexp(1.0, -j));
    // The window is symmetric about the segment's centre: what lies below the threshold on one
    // side lies below it on the other.
    int first = 0;
    while (first < SEGMENT_SAMPLES / 2) {
      const double t = (first - SEGMENT_SAMPLES / 2) * octaveScale / r;
      if (std::exp(-std::numbers::pi * t * t) >= kNegligibleWindow) break;
      ++first;
    }
    firstSample_[j] = first;
    for (int k = 0; k < SEGMENT_SAMPLES; ++k) {
      const double t = (k - SEGMENT_SAMPLES / 2) * octaveScale / r;
      const double window = std::exp(-std::numbers::pi * t * t) * gain;
      double* w = &kernel_[(static_cast<size_t>(j) * SEGMENT_SAMPLES + k) * PITCH_CLASSES];
      for (int l = 0; l < PITCH_CLASSES; ++l)
        w[l] = std::cos(2.0 * std::numbers::pi * BASE_FREQUENCIES[l] * t) * window;
      float* f = &floatKernel_[(static_cast<size_t>(j) * SEGMENT_SAMPLES + k) * FLOAT_STRIDE];
      for (int l = 0; l < PITCH_CLASSES; ++l) f[l] = static_cast<float>(w[l]);
      for (int l = 8; l < PITCH_CLASSES; ++l) f[l + 4] = f[l];
    }
  }
}
