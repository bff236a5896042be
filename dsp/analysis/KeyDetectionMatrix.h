// The kernels of the key detector: for 8 octaves, 8192 samples and the 12 pitch classes, a
// Gaussian-windowed cosine at the pitch's frequency. A matrix is about 6.3 MB and depends only
// on the rate it was built for, so each is built once and shared by every detector (read-only
// after construction).
#pragma once

#include <cstddef>
#include <vector>

class KeyDetectionMatrix {
 public:
  static constexpr int OCTAVES = 8;
  static constexpr int SEGMENT_SAMPLES = 8192;
  static constexpr int PITCH_CLASSES = 12;

  explicit KeyDetectionMatrix(int rate);

  // The 12 weights of one (octave, sample), contiguous so a segment is one pass per octave.
  const double* weights(int octave, int sample) const {
    return &kernel_[(static_cast<std::size_t>(octave) * SEGMENT_SAMPLES + sample) * PITCH_CLASSES];
  }
  // The same 12 weights in single precision, laid out for vector code in 16 floats: classes 0
  // to 7, then 8 to 11 twice (so that one 8-lane load serves two segments' last four classes).
  static constexpr int FLOAT_STRIDE = 16;
  const float* floatWeights(int octave, int sample) const {
    return &floatKernel_[(static_cast<std::size_t>(octave) * SEGMENT_SAMPLES + sample) * FLOAT_STRIDE];
  }
  // The samples [first, end) of a segment whose weights in `octave` count: outside them the
  // Gaussian window is below 1e-20 of its peak, so their products vanish beside the rounding of
  // the centre's sum (the higher octaves' windows are narrow: octave 7 spans 1,320 samples).
  int firstSample(int octave) const { return firstSample_[octave]; }
  int endSample(int octave) const {
    // Sample 4096 + d mirrors 4096 - d, so the first sample kept has its partner at 8192 - first.
    return firstSample_[octave] == 0 ? SEGMENT_SAMPLES : SEGMENT_SAMPLES + 1 - firstSample_[octave];
  }
  int rate() const { return rate_; }

  // Frequency of pitch class l (0 = A) in octave 0, in Hz at the rate the matrix was built for.
  static double baseFrequency(int pitchClass);

 private:
  std::vector<double> kernel_;
  std::vector<float> floatKernel_;
  int firstSample_[OCTAVES] = {};
  int rate_;
};
