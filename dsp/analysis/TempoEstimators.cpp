#include "dsp/analysis/TempoEstimators.h"

#include "common/QVLogging.h"
#include "dsp/AudioFFT.h"
#include "dsp/analysis/TempoKernels.h"
#include "dsp/analysis/TempoSpectrum.h"
#include "platform/dsp/vector_clones.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr int kBeatMultiples[3] = {1, 4, 8};
// Hops either side of a beat where its onset may peak.
constexpr int kBeatSupportReach = 3;

// 441 frames a second pass through the flux: the bins go eight at a time in independent lanes,
// which the compiler turns into vector instructions (the arrays never overlap). The transform
// gives the bins' magnitudes.
constexpr int kFluxLanes = 8;

// The rise of bin k's weighted magnitude over the previous frame's, which it replaces.
inline float fluxRise(const float* __restrict magnitudes, float* __restrict previousMagnitude,
                      const float* __restrict binWeights, int k) {
  float const m = magnitudes[k] * binWeights[k];
  float const rise = m - previousMagnitude[k];
  previousMagnitude[k] = m;
  return rise > 0.0f ? rise : 0.0f;
}

// Bins from .. to - 1, a whole number of lanes. Out of line: inlined, it loses the promise that
// the arrays do not overlap, and with it the vector code.
[[gnu::noinline]] VM_VECTOR_CLONES void addFluxLanes(const float* __restrict bins, float* __restrict previousMagnitude,
                                                     const float* __restrict binWeights, int from, int to,
                                                     float* __restrict lanes) {
  for (int b = from; b + kFluxLanes <= to; b += kFluxLanes)
    for (int l = 0; l < kFluxLanes; ++l) lanes[l] += fluxRise(bins, previousMagnitude, binWeights, b + l);
}

struct LargestSum {
  double value;
  int index;
};

// The largest of a[k] + b[k] for k < count and the first k that gives it, in one pass of eight
// lanes: each lane keeps the first of its largest, and among lanes holding the same largest the
// lowest index wins, which is what one scan in order would find.
VM_VECTOR_CLONES LargestSum largestSum(const double* __restrict a, const double* __restrict b, int count) {
  typedef double Values4 __attribute__((vector_size(32)));
  typedef long long Indices4 __attribute__((vector_size(32)));
  constexpr double kLowest = -std::numeric_limits<double>::infinity();
  Values4 best[2] = {Values4{} + kLowest, Values4{} + kLowest};
  Indices4 at[2] = {Indices4{}, Indices4{}};
  Indices4 index[2] = {Indices4{0, 1, 2, 3}, Indices4{4, 5, 6, 7}};
  int k = 0;
  for (; k + 8 <= count; k += 8) {
    for (int h = 0; h < 2; ++h) {
      Values4 x, y;
      std::memcpy(&x, a + k + 4 * h, sizeof x);
      std::memcpy(&y, b + k + 4 * h, sizeof y);
      Values4 const sum = x + y;
      auto const higher = sum > best[h];
      best[h] = higher ? sum : best[h];
      at[h] = higher ? index[h] : at[h];
      index[h] += 8;
    }
  }
  LargestSum largest{kLowest, 0};
  for (int h = 0; h < 2; ++h)
    for (int l = 0; l < 4; ++l)
      if (best[h][l] > largest.value || (best[h][l] == largest.value && at[h][l] < largest.index))
        largest = {best[h][l], static_cast<int>(at[h][l])};
  for (; k < count; ++k)
    if (a[k] + b[k] > largest.value) largest = {a[k] + b[k], k};
  return largest;
}

int nextPowerOfTwo(int n) {
  int p = 1;
  while (p < n) p <<= 1;
  return p;
}

}  // namespace

float fftGetMagnitudeOnsetData(QVFFTWAudioFFT& fft, float* previousMagnitude, const float* binWeights, int firstBin,
                               int endBin) {
  if (firstBin < 0 || endBin <= firstBin) return 0.0f;
  const float* bins = fft.magnitudesOfInputBins(static_cast<size_t>(firstBin), static_cast<size_t>(endBin));
  if (!bins) return 0.0f;
  float lanes[kFluxLanes] = {};
  int const whole = firstBin + (endBin - firstBin) / kFluxLanes * kFluxLanes;
  addFluxLanes(bins, previousMagnitude, binWeights, firstBin, whole, lanes);
  for (int b = whole; b < endBin; ++b) lanes[0] += fluxRise(bins, previousMagnitude, binWeights, b);
  double flux = 0.0;
  for (float lane : lanes) flux += lane;
  return static_cast<float>(flux);
}

float getBPMEstimateAutocorrelationClassicAdaptive_new(float* d, int n, int rate, float minBpm, float maxBpm) {
  int const lo = std::max(1, static_cast<int>(minBpm));
  int const hi = static_cast<int>(maxBpm);
  if (!d || lo > hi || rate <= 0) return 0.0f;
  bool const shortTrack = n < 30 * rate;
  int const windowLength = (shortTrack ? 10 : 30) * rate;
  // Tracks of 10 to 18 s and 30 to 38 s would get no window at all, every tempo would score 0
  // and the top of the range would win; one window, read as far as the track goes, serves them.
  int const windows = std::max(n >= windowLength ? 1 : 0, (n / rate - 9) / (shortTrack ? 10 : 30));
  double const hopsPerMinute = 60.0 * rate;

  double bestScore = -1.0;
  int best = 0;
  for (int t = lo; t <= hi; ++t) {
    double score = 0.0;
    for (int f : kBeatMultiples) {
      int const lag = beatsLag(f, t, hopsPerMinute);
      for (int w = 0; w < windows; ++w) {
        int const start = w * windowLength;
        // Forced slow tempos reach lags past the end; what lies there counts as silence.
        double const c = boundedAutoCorrelation(d + start, n - start, windowLength, lag);
        score += f == 1 ? 2.0 * c : c;
      }
    }
    if (score >= bestScore) {
      bestScore = score;
      best = t;
    }
  }
  return static_cast<float>(best);
}

float getBPMEstimateAutocorrelationFFT_new(TempoSpectrum& spectrum, const float* d, int n, int rate, float minBpm, float maxBpm) {
  if (minBpm < 1.0f || maxBpm < minBpm || rate <= 0) return 0.0f;
  float const hopsPerMinute = 60.0f * static_cast<float>(rate);
  int const bMin = static_cast<int>(lrintf(hopsPerMinute / maxBpm));
  int const bMax = static_cast<int>(lrintf(hopsPerMinute / minBpm));
  int const minDrift = 8 * bMin;
  int const maxDrift = 8 * bMax;
  std::vector<float> a(static_cast<size_t>(maxDrift));
  spectrum.autocorrelation(d, n, a.data(), maxDrift);

  float best = 0.0f;
  int bestLag = minDrift;
  int bestMultiple = 1;
  for (int u : kBeatMultiples) {
    for (int lag = u * bMin; lag < u * bMax && lag < maxDrift; ++lag) {
      float const s = a[static_cast<size_t>(lag)];
      if (s > best) {
        best = s;
        bestLag = lag;
        bestMultiple = u;
      }
    }
  }
  int const bestDrift = bestLag / bestMultiple;
  if (bestDrift <= 0) return 0.0f;
  float const bpm = hopsPerMinute / static_cast<float>(bestDrift);
  return bpm;
}

int fftForward_new(TempoSpectrum& spectrum, const float* x, int n, int fftSize, int lo, int hi, float* magnitude,
                   float* phase) {
  *magnitude = 0.0f;
  *phase = 0.0f;
  if (!spectrum.transform(x, n, fftSize)) return -1;
  const float* re = spectrum.re();
  const float* im = spectrum.im();
  lo = std::max(lo, 0);
  hi = std::min(hi, fftSize / 2);
  int best = -1;
  for (int k = lo; k <= hi; ++k) {
    float const m = std::sqrt(re[k] * re[k] + im[k] * im[k]);
    if (m > *magnitude) {
      *magnitude = m;
      *phase = std::atan2(im[k], re[k]);
      best = k;
    }
  }
  return best;
}

float getBPMEstimateSimpleFFT_new(TempoSpectrum& spectrum, const float* d, int n, int rate, float minBpm, float maxBpm) {
  if (n <= 0 || rate <= 0) return 0.0f;
  int const size = nextPowerOfTwo(n);
  int const lo = static_cast<int>(std::ceil(minBpm / 60.0 * size / rate));
  int const hi = static_cast<int>(std::ceil(maxBpm / 60.0 * size / rate));
  float magnitude = 0.0f, phase = 0.0f;
  int const k = fftForward_new(spectrum, d, n, size, lo, hi, &magnitude, &phase);
  return static_cast<float>((k + 0.5) * 60.0 * rate / size);
}

void markBeatsUsingDP(const float* onset, int n, float bpm, float* marks) {
  if (!onset || !marks || n <= 0 || !(bpm >= 1.0f)) return;
  double const period = 60.0 / bpm * 441.0;
  int const p = static_cast<int>(lrint(period));
  if (p < 1) return;
  int const oMin = -2 * p;
  int const oMax = -(p / 2);
  int const offsets = oMax - oMin + 1;
  QVLOG("bpm=%.1f, period=%d, alpha=%.1f, prange_min=%d, prange_max=%d, prange_total=%d", static_cast<double>(bpm),
        p, 1.9, oMin, oMax, offsets);

  std::vector<double> weight(static_cast<size_t>(offsets));
  for (int o = oMin; o <= oMax; ++o) {
    double const x = 3.8 * std::log(o / -period);
    weight[static_cast<size_t>(o - oMin)] = std::exp(-0.5 * x * x) - 1.0;
  }

  std::vector<double> score(onset, onset + n);
  std::vector<int> link(static_cast<size_t>(n), -1);
  for (int i = 2 * p; i < n; ++i) {
    // The best candidate is the first one greater than every other and than 0.
    LargestSum const largest = largestSum(weight.data(), score.data() + i + oMin, offsets);
    double const best = std::max(0.0, largest.value);
    int const bestIndex = best > 0.0 ? i + oMin + largest.index : i - 2 * p - 1;
    score[static_cast<size_t>(i)] = best + onset[i];
    link[static_cast<size_t>(i)] = bestIndex;
  }

  int last = -1;
  double lastScore = 0.0;
  for (int i = 0; i < n; ++i) {
    if (score[static_cast<size_t>(i)] > lastScore) {
      lastScore = score[static_cast<size_t>(i)];
      last = i;
    }
  }
  if (last < 0) {
    QVLOG("ERROR: totalBeats is 0 !");
    return;
  }
  std::vector<int> beats;
  for (int b = last; b >= 0; b = link[static_cast<size_t>(b)]) beats.push_back(b);
  int const total = static_cast<int>(beats.size());
  QVLOG("totalBeats=%d (value=%f, pos=%d), samples=%d", total, lastScore, last, n);
  if (total >= 2) {
    int const spacing = std::abs(beats.back() - beats.front()) / (total - 1);
    double const implied = spacing > 0 ? 26460.0 / spacing : 0.0;
    QVLOG("totalBeats=%d, first beat pos=%d, last beat pos=%d, BPM=%f", total, beats.back(), beats.front(), implied);
  }
  // The chain runs on through the silence or noise around the music; only the beats from the
  // first to the last one that an onset supports are marked.
  std::reverse(beats.begin(), beats.end());
  BeatSpan const span = supportedBeatSpan(beats, onset, n, kBeatSupportReach);
  for (size_t k = span.first; k < span.last; ++k) marks[beats[k]] = 55.0f;
}
