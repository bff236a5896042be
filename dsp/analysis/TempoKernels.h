// Kernels shared by both tempo detectors: the onset smoothing and differencing, the tempo
// search range of a bpm mode, a bounded autocorrelation and the Goertzel magnitude.
// Per-hop curves run at 441 values per second, so a beat at t BPM lasts 26460 / t values.
// Reentrant.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

constexpr double kHopsPerMinute = 26460.0;  // 60 x 441
constexpr int kSmoothingKernelLength = 66;

// 1.145^l rising to l = 32, then 1.145^(66 - l): a smoothing whose weight peaks 32 to 33
// values back, which is why the older detector moves its marks 33 values earlier.
const std::array<double, kSmoothingKernelLength>& tempoSmoothingKernel();

// out = positive part of the forward difference of the smoothed |in| over n values; tmp holds
// n scratch values. in and out may be the same array.
void RectifySignal(const float* in, float* tmp, float* out, int n);

struct TempoRange {
  int minBpm;
  int maxBpm;
};
// -1: 76..150, -2: 56..100, -3: 101..195, anything else m: m - 1..m + 1.
TempoRange tempoRangeForMode(int bpmMode);

// The lag of `beats` beats at `bpm` in per-hop values, rounded once: four times a rounded beat
// is up to 2 values off, which at 120 BPM puts the four-beat lag between two tempos' and lets
// a third of the tempo win on a backbeat.
int beatsLag(int beats, int bpm, double hopsPerMinute = kHopsPerMinute);

// The autocorrelation of n values of v at `lag`, where v holds only `available` values and
// everything past them counts as 0. Never reads outside v[0 .. available-1].
double boundedAutoCorrelation(float* v, int available, int n, int lag);

// The beats of a track that music supports: [first, last) of `beats` (ascending indices into
// the n-value curve), from the first to the last beat with an onset within `reach` values of
// it at least a quarter as strong as a strong beat's. Beats outside lie in the silence or
// noise before and after the music (and a soft beat or two at its edges go with them); soft
// beats between strong ones keep the grid going.
struct BeatSpan {
  size_t first = 0;
  size_t last = 0;
};
BeatSpan supportedBeatSpan(const std::vector<int>& beats, const float* curve, int n, int reach);

// Magnitude (and phase) of x[0..n-1] at the fractional DFT bin `bin`.
float goertzel_mag_new(const float* x, int n, float bin, float* phaseOut);
// The magnitudes at `count` bins at once, each exactly as goertzel_mag_new gives it.
void goertzelMagnitudes(const float* x, int n, const float* bins, int count, float* out);
