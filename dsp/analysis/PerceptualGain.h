// Perceived loudness of a whole track by the ReplayGain 1.0 reference method: equal-loudness
// filter, 50 ms RMS windows, the 95th percentile, calibrated against pink noise.
//
// One object per analysis, used by one thread at a time (the analyser that owns it). The
// object holds every buffer inside itself, so feeding never allocates. Samples are expected in
// the 16-bit range (full scale 32768). Filter state carries over between calls, so a track may
// be fed in blocks of any size and gives the same result as one call.
#pragma once

#include <cstdint>

class PerceptualGain {
 public:
  // What GetTitleGain and analyzeResult return when not one complete 50 ms window was seen.
  // It is a marker, not a gain: callers must never store it as a measured loudness.
  static constexpr float GAIN_NOT_ENOUGH_SAMPLES = -24601.0f;
  static constexpr int HISTOGRAM_ENTRIES = 12000;  // 0.01 dB steps from 0 to 120 dB

  // What they return when the loudest 5 % of the windows are below one 16-bit step: silence
  // has no loudness to correct. Also a marker, never a gain.
  static constexpr float GAIN_SILENCE = -24602.0f;

  static bool isMeasuredGain(float gainDb) { return gainDb != GAIN_NOT_ENOUGH_SAMPLES && gainDb != GAIN_SILENCE; }

  PerceptualGain();

  // Both return 1, or 0 for a rate without coefficients (nothing is changed then).
  int InitGainAnalysis(long rate);
  int ResetSampleFrequency(long rate);

  // channels 1 reads `left` for both channels (`right` may be null), 2 reads both. Returns 1,
  // or 0 for another channel count, a missing channel or an internal overrun.
  int AnalyzeSamples(const float* left, const float* right, unsigned long count, int channels);

  // The gain in dB for everything fed since the last call, then starts a new title.
  float GetTitleGain();

  static float analyzeResult(const uint32_t* histogram, unsigned long length);

  // Read-only views for checks and diagnostics.
  const uint32_t* titleHistogram() const { return titleHistogram_; }
  const uint32_t* albumHistogram() const { return albumHistogram_; }
  int windowSamples() const { return windowSamples_; }
  int rateIndex() const { return rateIndex_; }

 private:
  static constexpr int ORDER = 10;            // the longest filter's history
  static constexpr int MAX_WINDOW = 2401;     // ceil(48000 x 0.05) + 1
  static constexpr int BUFFER_LEN = MAX_WINDOW + ORDER;

  // Both channels side by side, left in lane 0 and right in lane 1: every filter step works on
  // the pair at once with the same float operations, in the same order, as on each alone.
  using Pair = float __attribute__((vector_size(16)));
  using DoublePair = double __attribute__((vector_size(16)));

  void clearHistories();
  // Filters `count` samples (from the input buffer after its history) into the filter buffers
  // at the window's cursor and adds their squares to the window's sums.
  void filterChunk(int count);

  Pair input_[ORDER + MAX_WINDOW];  // 10 earlier inputs, then the chunk being filtered
  Pair yule_[BUFFER_LEN];           // equal-loudness stage output, 10 entries of history first
  Pair butter_[BUFFER_LEN];         // high-pass stage output, 10 entries of history first
  DoublePair sum_;                  // sums of squares of the current window, per channel
  int windowSamples_ = 0;
  int windowFilled_ = 0;  // samples in the current window; also the buffers' cursor - 10
  int rateIndex_ = 0;
  uint32_t titleHistogram_[HISTOGRAM_ENTRIES];
  uint32_t albumHistogram_[HISTOGRAM_ENTRIES];
};
