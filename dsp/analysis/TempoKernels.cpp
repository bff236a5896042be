#include "dsp/analysis/TempoKernels.h"

#include "dsp/AnalysisKernels.h"
#include "platform/dsp/vector_clones.h"

#include <algorithm>
#include <cmath>
#include <vector>

const std::array<double, kSmoothingKernelLength>& tempoSmoothingKernel() {
  static const std::array<double, kSmoothingKernelLength> kernel = [] {
    std::array<double, kSmoothingKernelLength> k{};
    for (int l = 0; l < kSmoothingKernelLength; ++l) k[l] = std::pow(1.145, l <= 32 ? l : 66 - l);
    return k;
  }();
  return kernel;
}

namespace {

// tmp[j] for j in [from, to): the sum over l of float(out[j - l] x kernel[l]), l = 0 .. 65 in
// order (only l <= j). Each output adds its terms in the same order as one at a time would; the
// outputs go side by side, one tap at a time over the stretch.
VM_VECTOR_CLONES void smoothStretch(const float* __restrict out, float* __restrict tmp, int from, int to,
                                    const double* __restrict kernel) {
  for (int j = from; j < to; ++j) tmp[j] = 0.0f;
  for (int l = 0; l < kSmoothingKernelLength; ++l) {
    double const k = kernel[l];
    for (int j = std::max(from, l); j < to; ++j) tmp[j] += static_cast<float>(out[j - l] * k);
  }
}

}  // namespace

void RectifySignal(const float* in, float* tmp, float* out, int n) {
  if (n <= 0) return;
  const auto& kernel = tempoSmoothingKernel();
  for (int i = 0; i < n; ++i) out[i] = std::fabs(in[i]);
  // In stretches that stay in the cache through all 66 taps.
  constexpr int kStretch = 4096;
  for (int from = 0; from < n; from += kStretch) smoothStretch(out, tmp, from, std::min(n, from + kStretch), kernel.data());
  for (int i = 0; i < n; ++i) {
    float const next = i + 1 < n ? tmp[i + 1] : 0.0f;
    float const d = next - tmp[i];
    out[i] = d < 0.0f ? 0.0f : d;
  }
}

TempoRange tempoRangeForMode(int bpmMode) {
  switch (bpmMode) {
    case -1: return {76, 150};
    case -2: return {56, 100};
    case -3: return {101, 195};
    default: return {bpmMode - 1, bpmMode + 1};
  }
}

int beatsLag(int beats, int bpm, double hopsPerMinute) {
  return static_cast<int>(lrintf(static_cast<float>(beats * hopsPerMinute / bpm)));
}

double boundedAutoCorrelation(float* v, int available, int n, int lag) {
  if (!v || lag < 0 || available <= 0) return 0.0;
  int const reach = std::min(n, available - lag + 1);
  // The products of the first reach - 1 values with those `lag` later: none reads past v.
  return AutoCorrelation(v, reach, lag);
}

BeatSpan supportedBeatSpan(const std::vector<int>& beats, const float* curve, int n, int reach) {
  BeatSpan span;
  if (beats.empty() || !curve || n <= 0) return span;
  std::vector<float> support(beats.size(), 0.0f);
  for (size_t k = 0; k < beats.size(); ++k) {
    for (int i = std::max(0, beats[k] - reach); i <= std::min(n - 1, beats[k] + reach); ++i)
      support[k] = std::max(support[k], std::fabs(curve[i]));
  }
  // Against the strong beats (the tenth strongest of the beats' onsets): a groove whose beats
  // alternate loud and soft, a snare and a hat, has its median among the soft ones, which noise
  // of a silent stretch can reach.
  std::vector<float> sorted = support;
  auto const strong = sorted.begin() + static_cast<long>(sorted.size() * 9 / 10);
  std::nth_element(sorted.begin(), strong, sorted.end());
  float const threshold = 0.25f * *strong;
  while (span.first < beats.size() && !(support[span.first] > threshold)) ++span.first;
  span.last = beats.size();
  while (span.last > span.first && !(support[span.last - 1] > threshold)) --span.last;
  return span;
}

namespace {

constexpr int kGoertzelLanes = 8;

// The recurrences of eight bins side by side over x; each lane computes what one bin's alone
// would, and the lanes do not depend on each other, so the processor overlaps them.
VM_VECTOR_CLONES void goertzelLanes(const float* __restrict x, int n, const double* __restrict coeff,
                                    double* __restrict s1, double* __restrict s2) {
  double a[kGoertzelLanes], b[kGoertzelLanes];
  for (int l = 0; l < kGoertzelLanes; ++l) a[l] = s1[l], b[l] = s2[l];
  for (int i = 0; i < n; ++i) {
    double const xi = x[i];
    for (int l = 0; l < kGoertzelLanes; ++l) {
      double const s = xi + coeff[l] * a[l] - b[l];
      b[l] = a[l];
      a[l] = s;
    }
  }
  for (int l = 0; l < kGoertzelLanes; ++l) s1[l] = a[l], s2[l] = b[l];
}

// The complex results of x[0..n-1] at `count` fractional bins (n > 0), eight bins per pass.
// The recurrence runs in double: over minutes of onset values a float state drifts.
void goertzelBins(const float* x, int n, const float* bins, int count, float* re, float* im) {
  for (int first = 0; first < count; first += kGoertzelLanes) {
    int const lanes = std::min(kGoertzelLanes, count - first);
    double c[kGoertzelLanes] = {}, coeff[kGoertzelLanes] = {}, s1[kGoertzelLanes] = {}, s2[kGoertzelLanes] = {};
    for (int l = 0; l < lanes; ++l) {
      c[l] = std::cos(2.0 * M_PI * bins[first + l] / n);
      coeff[l] = 2.0 * c[l];
    }
    goertzelLanes(x, n, coeff, s1, s2);
    for (int l = 0; l < lanes; ++l) {
      double const w = 2.0 * M_PI * bins[first + l] / n;
      re[first + l] = static_cast<float>(s1[l] - c[l] * s2[l]);
      im[first + l] = static_cast<float>(std::sin(w) * s2[l]);
    }
  }
}

float magnitude(float re, float im) { return std::sqrt(re * re + im * im); }

}  // namespace

void goertzelMagnitudes(const float* x, int n, const float* bins, int count, float* out) {
  if (count <= 0) return;
  if (!x || n <= 0) {
    std::fill(out, out + count, 0.0f);
    return;
  }
  std::vector<float> re(static_cast<size_t>(count)), im(static_cast<size_t>(count));
  goertzelBins(x, n, bins, count, re.data(), im.data());
  for (int k = 0; k < count; ++k) out[k] = magnitude(re[static_cast<size_t>(k)], im[static_cast<size_t>(k)]);
}

float goertzel_mag_new(const float* x, int n, float bin, float* phaseOut) {
  if (!x || n <= 0) return 0.0f;
  float re = 0.0f, im = 0.0f;
  goertzelBins(x, n, &bin, 1, &re, &im);
  if (phaseOut) *phaseOut = std::atan2(im, re);
  return magnitude(re, im);
}
