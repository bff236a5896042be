// A stereo half-band decimator by 2 per stage: two polyphase branches of first-order all-pass
// sections whose mean is a steep low-pass at a quarter of the input rate. Used by the timecode
// tracker (0 or 1 stage) and the demodulator. Fixed state; processing never allocates.
#pragma once

#include <array>

class CHalfBandDecimatorStereo {
 public:
  static constexpr int kMaxStages = 4;

  void setStages(int stages) { stages_ = stages < 0 ? 0 : (stages > kMaxStages ? kMaxStages : stages); }
  int stages() const { return stages_; }
  void clear();

  // Decimates n samples of each channel in place by 2^stages; returns the samples left.
  long process(float* left, float* right, long n);

 private:
  struct Branch {
    double x[2]{};  // each section's previous input
    double y[2]{};  // each section's previous output
  };
  struct Stage {
    Branch even[2];  // per channel, the branch of the newer sample of each pair
    Branch odd[2];
    float pending[2]{};
    bool hasPending = false;
  };
  long processStage(Stage& stage, float* left, float* right, long n);

  int stages_ = 0;
  std::array<Stage, kMaxStages> state_{};
};
