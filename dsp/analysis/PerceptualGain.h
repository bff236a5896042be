// Perceived loudness of a whole track by the ReplayGain 1.0 reference method: equal-loudness
// filter, 50 ms RMS windows, the 95th percentile, calibrated against pink noise.
//
// One object per analysis, used by one thread at a time (the analyser that owns it). The
// object allocates its buffers when it is made, so feeding never allocates. Samples are expected
// in the 16-bit range (full scale 32768).
//
// The filters are recursive, so one channel's samples must be filtered one after another. To
// keep the processor's vector lanes busy all the same, the samples are taken in groups of four
// segments of 8192, and the four segments of a group are filtered side by side, both channels
// of each in lanes of their own. Every segment starts its filters from rest 1536 samples before
// its first sample (on the samples before it): the filters forget their start far faster than
// that (their slowest pole, the high-pass's, decays below a billionth within 1400 samples), so
// every output is the same as one long run's but for rounding far below the 0.01 dB steps of
// the histogram. The segments lie at fixed places from the start of a title, so a track fed in
// one call or in blocks of any size gives exactly the same histogram.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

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
  ~PerceptualGain();
  PerceptualGain(PerceptualGain const&) = delete;
  PerceptualGain& operator=(PerceptualGain const&) = delete;

  // Both return 1, or 0 for a rate without coefficients (nothing is changed then).
  int InitGainAnalysis(long rate);
  int ResetSampleFrequency(long rate);

  // channels 1 reads `left` for both channels (`right` may be null), 2 reads both. Returns 1,
  // or 0 for another channel count or a missing channel.
  int AnalyzeSamples(const float* left, const float* right, unsigned long count, int channels);

  // The gain in dB for everything fed since the last call, then starts a new title.
  float GetTitleGain();

  static float analyzeResult(const uint32_t* histogram, unsigned long length);

  // For checks and diagnostics. The title histogram is a copy that counts every complete
  // window fed so far (the samples still waiting for their group included, without changing
  // what later samples give).
  std::vector<uint32_t> titleHistogram() const;
  const uint32_t* albumHistogram() const { return albumHistogram_.get(); }
  int windowSamples() const { return windowSamples_; }
  int rateIndex() const { return rateIndex_; }

  static constexpr int SEGMENT_SAMPLES = 8192;
  static constexpr int SEGMENTS = 4;
  static constexpr int GROUP_SAMPLES = SEGMENT_SAMPLES * SEGMENTS;
  static constexpr int WARM_UP_SAMPLES = 1536;

 private:
  struct Windows {
    double sumLeft = 0.0, sumRight = 0.0;  // sums of squares of the current window
    int filled = 0;                        // samples in the current window
  };

  void clearTitle();
  // Filters the `count` samples waiting (at most one group) in `scratch` (from allocateLanes)
  // and adds their complete windows to `histogram`, carrying on the window in progress in
  // `windows`.
  void filterGroup(int count, Windows& windows, uint32_t* histogram, float* scratch) const;

  int windowSamples_ = 0;
  int rateIndex_ = 0;
  // WARM_UP_SAMPLES of the title's earlier input (zeros at its start), then the group being
  // gathered: left and right apart.
  std::unique_ptr<float[]> left_, right_;
  int waiting_ = 0;  // samples of the group gathered so far
  Windows windows_;
  std::unique_ptr<uint32_t[]> titleHistogram_, albumHistogram_;
  // The filtered group: the steps of the four segments side by side (feeding's scratch for
  // filterGroup).
  struct Free {
    void operator()(void* p) const;
  };
  std::unique_ptr<float[], Free> lanes_;  // aligned for the lanes' vectors
};
