// The kernels of the key detector: for 8 octaves, 8192 samples and the 12 pitch classes, a
// Gaussian-windowed cosine at the pitch's frequency. Both the window and the cosine are even
// about the segment's centre (sample 4096), so only the centre and one side are kept: the
// weights of 4096 - d and 4096 + d are the same numbers, computed once. A matrix is about 5 MB
// and depends only on the rate it was built for, so each is built once and shared by every
// detector (read-only after construction).
#pragma once

#include <cstddef>
#include <vector>

class KeyDetectionMatrix {
 public:
  static constexpr int OCTAVES = 8;
  static constexpr int SEGMENT_SAMPLES = 8192;
  static constexpr int PITCH_CLASSES = 12;
  static constexpr int CENTRE = SEGMENT_SAMPLES / 2;
  // Distances from the centre: 0 .. 4096 (sample 0 is the only one 4096 away; sample 8192 is
  // not in the segment).
  static constexpr int DISTANCES = CENTRE + 1;

  explicit KeyDetectionMatrix(int rate);

  // The 12 weights of one (octave, sample), contiguous.
  const double* weights(int octave, int sample) const { return distanceWeights(octave, distanceOf(sample)); }
  const double* distanceWeights(int octave, int distance) const {
    return &kernel_[(static_cast<std::size_t>(octave) * DISTANCES + distance) * PITCH_CLASSES];
  }
  // The same 12 weights in single precision, by distance from the centre, laid out for vector
  // code in 16 floats: classes 0 to 7, then 8 to 11 twice (so that one 8-lane load serves two
  // segments' last four classes).
  static constexpr int FLOAT_STRIDE = 16;
  const float* floatWeights(int octave, int distance) const {
    return &floatKernel_[(static_cast<std::size_t>(octave) * DISTANCES + distance) * FLOAT_STRIDE];
  }
  // The distances [0, endDistance) of an octave whose weights count: further out the Gaussian
  // window is below 1e-20 of its peak, so their products would vanish beside the rounding of the
  // centre's sum, and the weights there are kept as 0 (the higher octaves' windows are narrow:
  // octave 7 spans 1,320 samples).
  int endDistance(int octave) const { return endDistance_[octave]; }
  int rate() const { return rate_; }

  static int distanceOf(int sample) { return sample < CENTRE ? CENTRE - sample : sample - CENTRE; }

  // Frequency of pitch class l (0 = A) in octave 0, in Hz at the rate the matrix was built for.
  static double baseFrequency(int pitchClass);

 private:
  std::vector<double> kernel_;
  std::vector<float> floatKernel_;
  int endDistance_[OCTAVES] = {};
  int rate_;
};
