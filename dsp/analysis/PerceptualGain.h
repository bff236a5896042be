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

  struct Channel {
    float input[2 * ORDER];      // 10 earlier inputs, then the first 10 of the current call
    float yule[BUFFER_LEN];      // equal-loudness stage output, 10 entries of history first
    float butter[BUFFER_LEN];    // high-pass stage output, 10 entries of history first
    double sum;                  // sum of squares of the current window
  };

  void clearHistories();
  // Filters `count` samples of the first `Channels` channels from in[c] into their buffers at
  // the window's cursor and adds their squares to the window sums. With one channel, the
  // second takes the first one's state.
  template <int Channels>
  void filterChunk(const float* const* in, int count);

  Channel channels_[2];
  int windowSamples_ = 0;
  int windowFilled_ = 0;  // samples in the current window; also the buffers' cursor - 10
  int rateIndex_ = 0;
  uint32_t titleHistogram_[HISTOGRAM_ENTRIES];
  uint32_t albumHistogram_[HISTOGRAM_ENTRIES];
};
