// Halves the sample rate of a mono signal (44.1 kHz to 22.05 kHz) through a 31-tap half-band
// low-pass: flat within 0.01 dB up to 8 kHz, at least 61 dB down from 14.05 kHz, so that nothing
// folds back below 8 kHz, the top of the onset flux's bands. Its delay is 15 input samples.
//
// Blocks of any length follow each other as one signal: the filter's history and an odd
// sample left over carry from block to block until `reset` starts a new signal.
// Threads: one at a time; processing never allocates.
#pragma once

#include <memory>

class HalfbandDecimator {
 public:
  static constexpr int MAX_BLOCK_SAMPLES = 44100;

  HalfbandDecimator();

  // Decimates `count` samples (at most MAX_BLOCK_SAMPLES) into `out`, which takes up to
  // count / 2 + 1 samples; returns how many were written.
  int process(const float* in, int count, float* out);
  // Forgets the signal so far: the next block starts from silence, as with a new decimator.
  void reset();
  // 1 when an odd input sample waits for its partner, else 0.
  int pending() const { return oddPending_; }

 private:
  static constexpr int kEvenTaps = 16;  // the taps on the even input samples
  static constexpr int kOddDelay = 8;   // the centre tap's odd sample, in output samples

  std::unique_ptr<float[]> even_;  // kEvenTaps - 1 of history, then the block's even samples
  std::unique_ptr<float[]> oddSamples_;  // kOddDelay of history, then the block's odd samples
  float held_ = 0.0f;              // the waiting even sample when one is pending
  int oddPending_ = 0;
};
