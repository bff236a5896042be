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
    : kernel_(static_cast<size_t>(OCTAVES) * DISTANCES * PITCH_CLASSES),
      floatKernel_(static_cast<size_t>(OCTAVES) * DISTANCES * FLOAT_STRIDE),
      rate_(rate) {
  const double r = rate > 0 ? rate : 1;
  for (int j = 0; j < OCTAVES; ++j) {
    const double octaveScale = std::ldexp(1.0, j);
    const double gain = (1.0 / r) / std::sqrt(std::ldexp(1.0, -j));
    // The window falls with the distance: past the first negligible value every weight stays 0
    // (the vectors were made zeroed), and the cosines there are never computed.
    int end = DISTANCES;
    for (int d = 0; d < end; ++d) {
      // The time of sample 4096 + d; sample 4096 - d's is its exact negative, and both the
      // window and the cosine give a negated time the same value.
      const double t = d * octaveScale / r;
      const double window = std::exp(-std::numbers::pi * t * t);
      if (window < kNegligibleWindow) {
        end = d;
        break;
      }
      double* w = &kernel_[(static_cast<size_t>(j) * DISTANCES + d) * PITCH_CLASSES];
      for (int l = 0; l < PITCH_CLASSES; ++l)
        w[l] = std::cos(2.0 * std::numbers::pi * BASE_FREQUENCIES[l] * t) * (window * gain);
      float* f = &floatKernel_[(static_cast<size_t>(j) * DISTANCES + d) * FLOAT_STRIDE];
      for (int l = 0; l < PITCH_CLASSES; ++l) f[l] = static_cast<float>(w[l]);
      for (int l = 8; l < PITCH_CLASSES; ++l) f[l + 4] = f[l];
    }
    endDistance_[j] = end;
  }
}
