#include "dsp/analysis/QVAudioDetectionTevuk.h"

#include "dsp/AnalysisKernels.h"
#include "dsp/VectorHelpers.h"
#include "dsp/analysis/TempoKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int kBeatMultiples[3] = {1, 4, 8};
constexpr float kBeatMark = 55.0f;
constexpr float kBreakMark = 65.0f;
// How far outside the searched range the chains' tempo may lie and still stand.
constexpr float kChainTempoMargin = 1.2f;
// How far the marks move back: the smoothing kernel's weight peaks 33 values back, and the
// differenced curve of the kick band's envelope peaks another 2 hops or so after the attack
// (measured on generated drums, the attack being the first sample of the kick or snare). The
// hop grid is coarse against that, so a mark on a peak moves from where the peak lies
// between hops.
constexpr float kMarkDelay = 35.2f;
// Hops either side of a beat mark where its onset may peak.
constexpr int kBeatSupportReach = 3;

float valueAt(const float* v, int n, int i) { return i >= 0 && i < n ? std::fabs(v[i]) : 0.0f; }

// A beat mark alone, or a beat and a break mark on one entry.
bool carriesBeatMark(float v) { return (v > 50.0f && v < 60.0f) || (v > 110.0f && v < 130.0f); }
// A break mark alone, or with a beat mark.
bool carriesBreakMark(float v) { return (v > 60.0f && v < 70.0f) || (v > 110.0f && v < 130.0f); }

// The chains walk on through the silence or noise before and after the music, marking a beat
// wherever one is due; the marks outside the first and last beat that the curve supports go.
void dropUnsupportedEdgeBeats(const float* curve, int n, float* marks) {
  std::vector<int> beats;
  for (int i = 0; i < n; ++i)
    if (carriesBeatMark(marks[i])) beats.push_back(i);
  BeatSpan const span = supportedBeatSpan(beats, curve, n, kBeatSupportReach);
  for (size_t k = 0; k < beats.size(); ++k)
    if (k < span.first || k >= span.last) marks[beats[k]] -= kBeatMark;
}

}  // namespace

double exactBeatLength(float* w, int n, int length, int beatLength, int multiple, double shortest, double longest) {
  // The peak of the autocorrelation near `multiple` beats, at every lag and then between lags:
  // whole beat lengths alone read 120 BPM (220.5 hops) as 119.73 or 120.27.
  auto at = [&](int lag) { return boundedAutoCorrelation(w, n, length, lag); };
  int const first = static_cast<int>(std::ceil(shortest * multiple)), last = static_cast<int>(std::floor(longest * multiple));
  int best = beatLength * multiple;
  double bestValue = at(best);
  for (int lag = first; lag <= last; ++lag) {
    double const value = at(lag);
    if (value > bestValue) bestValue = value, best = lag;
  }
  double const before = at(best - 1), after = at(best + 1);
  double const bend = before - 2.0 * bestValue + after;
  double const shift = bend < 0.0 ? std::clamp(0.5 * (before - after) / bend, -0.5, 0.5) : 0.0;
  return std::clamp((static_cast<double>(best) + shift) / multiple, shortest, longest);
}

void stripBeatMark(float& value) {
  if (value > 50.0f && value < 60.0f) value -= 55.0f;
  else if (value > 60.0f && value < 70.0f) value -= 65.0f;
  else if (value > 70.0f && value < 80.0f) value -= 75.0f;
}

float peakOffset(const float* curve, int n, int i) {
  if (!curve || i < 1 || i + 1 >= n) return 0.0f;
  float const a = std::fabs(curve[i - 1]), b = std::fabs(curve[i]), c = std::fabs(curve[i + 1]);
  float const bend = a - 2.0f * b + c;
  if (b < a || b < c || !(bend < 0.0f)) return 0.0f;
  return std::clamp(0.5f * (a - c) / bend, -0.5f, 0.5f);
}

void shiftMarksEarlier(float* marks, int n, float delay, const float* curve) {
  if (!marks) return;
  // Ascending sources: a mark only ever moves onto an entry that was already visited.
  for (int from = 0; from < n; ++from) {
    float& later = marks[from];
    if (!(later > 50.0f)) continue;
    int const to = from - static_cast<int>(lrintf(delay + peakOffset(curve, n, from)));
    if (to < 0 || to >= from) continue;
    marks[to] = later;
    stripBeatMark(later);
  }
}

QVAudioDetectionTevuk::QVAudioDetectionTevuk(bool smoothRMS) : QVAudioDetection(smoothRMS) {
  // The kick drum's band.
  bandLowPass.change_frequency(215.0f, 1, 0.5f);
  bandHighPass.change_frequency(132.0f, 0, 0.5f);
}

void QVAudioDetectionTevuk::resetInternal() {
  bandLowPass.clearBpmState();
  bandHighPass.clearBpmState();
}

void QVAudioDetectionTevuk::processInternal(float* mono, int frames, float* onsetOut, float*) {
  if (!onsetOut || frames <= 0) return;
  int const count = static_cast<int>(lrint(frames * 0.01));
  std::memcpy(workBuffer, mono, sizeof(float) * static_cast<size_t>(frames));
  // The filters carry their state only between runs of one length, so a shorter rest of the
  // block stays unfiltered.
  for (int run = 0; run < frames / FILTER_RUN_SAMPLES; ++run) {
    auto* samples = reinterpret_cast<float(*)[8824]>(workBuffer + run * FILTER_RUN_SAMPLES);
    bandLowPass.process_BPM_Filter(samples, FILTER_RUN_SAMPLES);
    bandHighPass.process_BPM_Filter(samples, FILTER_RUN_SAMPLES);
  }
  // One value per hop: the mean magnitude of the band signal over the hop. A single sample of
  // it every 100 (the band's 132 to 215 Hz aliased at 441 Hz) lands the kick's peak up to 1.5
  // hops either way depending on its phase, which no fixed delay can correct.
  for (int i = 0; i < count; ++i) {
    int const from = std::min(i * FRAMES_PER_HOP, frames - 1);
    int const to = std::min(from + FRAMES_PER_HOP, frames);
    float sum = 0.0f;
    for (int k = from; k < to; ++k) sum += std::fabs(workBuffer[k]);
    onsetOut[i] = sum / static_cast<float>(to - from);
  }
}

int QVAudioDetectionTevuk::detectAudioFeaturesInternal(float* onset, float*, int count, int bpmMode, float* marks) {
  averageBPM = 0.0f;
  if (!onset || count <= 0) return 1;
  std::vector<float> w(static_cast<size_t>(count) + 1, 0.0f);
  normalize_float_vector(onset, count, 0.75f);
  // The chains mark their beats and breaks in a scratch array; the beats go into the caller's
  // once they sit on their attacks, the breaks where the chains left them.
  std::vector<float> chained(static_cast<size_t>(count), 0.0f);
  float tempo = std::max(0.0f, ProcessBpm(count, onset, w.data(), totalFrames / 44100, bpmMode, chained.data()));
  std::vector<int> trackerHops;
  for (int i = 0; i < count; ++i)
    if (carriesBeatMark(chained[static_cast<size_t>(i)])) trackerHops.push_back(i);
  std::vector<int> const beats = placeOnAttacks(trackerHops, count, tempo);
  averageBPM = tempo;
  if (marks) {
    for (int i = 0; i < count; ++i)
      if (carriesBreakMark(chained[static_cast<size_t>(i)])) marks[i] += kBreakMark;
    for (int h : beats) marks[h] += kBeatMark;
  }
  return 1;
}

float QVAudioDetectionTevuk::ProcessBpm(int n, float* onset, float* w, int seconds, int bpmMode, float* marks) {
  if (seconds < 2 || n <= 0) return 0.0f;
  int const used = std::min((seconds - 1) * HOPS_PER_SECOND, n);
  std::vector<float> scratch(static_cast<size_t>(used) + 1);
  RectifySignal(onset, scratch.data(), w, used);
  float const peak = *std::max_element(w, w + std::max(used, 1));
  if (peak > 0.5f) multiply_float_vector(w, 1.0f / peak, used);
  if (seconds <= 9) return 0.0f;

  int const windowSeconds = seconds >= 30 ? 30 : 10;
  int const windowLength = windowSeconds * HOPS_PER_SECOND;
  // As in the current detector: a track that holds one window gets at least that one.
  int const windows = std::max(n >= windowLength ? 1 : 0, (seconds - 9) / windowSeconds);
  TempoRange const range = tempoRangeForMode(bpmMode);

  // Coarse search over whole tempos; every lag is bounded because forced slow tempos and
  // short tracks reach past the end of the curve.
  double bestTotal = -1.0;
  int best = -1;
  double bestSub[3] = {0.0, 0.0, 0.0};
  for (int t = std::max(range.minBpm, 1); t <= range.maxBpm; ++t) {
    double sub[3] = {0.0, 0.0, 0.0};
    for (int m = 0; m < 3; ++m) {
      int const lag = beatsLag(kBeatMultiples[m], t);
      for (int k = 0; k < windows; ++k) {
        int const start = k * windowLength;
        sub[m] += boundedAutoCorrelation(w + start, n - start, windowLength, lag);
      }
    }
    // A groove the kick band hears only every other beat (a snare on 2 and 4, a half-time
    // kick) repeats every 4 and 8 beats of the true tempo and of two thirds of it alike; only
    // the two-beat lag tells them apart, so it counts too.
    double two = 0.0;
    int const twoBeats = beatsLag(2, t);
    for (int k = 0; k < windows; ++k)
      two += boundedAutoCorrelation(w + k * windowLength, n - k * windowLength, windowLength, twoBeats);
    double const total = 2.0 * sub[0] + two + sub[1] + sub[2];
    if (total >= bestTotal) {
      bestTotal = total;
      best = t;
      std::copy(sub, sub + 3, bestSub);
    }
  }
  // Without any periodicity (silence) every total is 0 and the top of the range would win.
  if (best < 10 || bestTotal <= 0.0) return -1.0f;

  int multiple = 16;
  double bestMultipleScore = 0.0;
  for (int m = 0; m < 3; ++m) {
    if (bestSub[m] > bestMultipleScore) {
      bestMultipleScore = bestSub[m];
      multiple = kBeatMultiples[m];
    }
  }

  int beatLength = static_cast<int>(lrintf(static_cast<float>(kHopsPerMinute / best)));
  int const lMin = static_cast<int>(lrintf(static_cast<float>(kHopsPerMinute / (best + 1))));
  int const lMax = static_cast<int>(lrintf(static_cast<float>(kHopsPerMinute / (best - 1))));
  double bestC = 0.0;
  for (int l = lMin; l < lMax; ++l) {
    double const c = boundedAutoCorrelation(w, n, seconds * HOPS_PER_SECOND - 3969, l * multiple);
    if (c >= bestC) {
      bestC = c;
      beatLength = l;
    }
  }
  auto tempo = static_cast<float>(kHopsPerMinute / exactBeatLength(w, n, seconds * HOPS_PER_SECOND - 3969, beatLength,
                                                                   multiple, kHopsPerMinute / (best + 1),
                                                                   kHopsPerMinute / std::max(best - 1, 1)));

  beatEstimateSum = 0.0;
  beatEstimateCount = 0;
  float tempoOut = -1.0f;
  MarkBeatOffsets(w, n, tempo, 5, n - 5, tempoOut, marks);
  // The chains' own reading stands where it stays near the range searched: over a sparse
  // pattern they can measure something else than the beat.
  if (beatEstimateSum > 10.0 && beatEstimateCount > 0) {
    auto const chains = static_cast<float>(beatEstimateSum / beatEstimateCount);
    if (chains >= range.minBpm - kChainTempoMargin && chains <= range.maxBpm + kChainTempoMargin) tempo = chains;
  }

  dropUnsupportedEdgeBeats(w, n, marks);
  shiftMarksEarlier(marks, n, kMarkDelay, w);
  return tempo;
}

void QVAudioDetectionTevuk::MarkBeatOffsets(const float* v, int n, float tempo, int start, int end, float& tempoOut,
                                           float* marks) {
  struct Range {
    int start;
    int end;
    float tempo;
  };
  // An explicit stack instead of recursion: a long track breaks into hundreds of ranges.
  // Ranges are taken last-in first-out with the later part pushed last, which visits them in
  // the order a depth-first recursion would.
  std::vector<Range> pending{{start, end, tempo}};
  while (!pending.empty()) {
    Range const r = pending.back();
    pending.pop_back();
    if (!(r.tempo > 0.0f) || r.end - r.start < 2) continue;
    float t = r.tempo;
    float const beat = static_cast<float>(kHopsPerMinute) / t;
    float const step = beat / 8.0f;
    float vmax = 0.0f;
    int pos = r.start;
    FindMaxElement(const_cast<float*>(v), std::max(r.start, 0), std::min(r.end, n), vmax, pos);

    auto bestTrial = [&](int direction, float trialTempo, int bound, float& chainTempo) {
      float bestScore = -1.0f;
      int bestIndex = 0;
      chainTempo = -1.0f;
      for (int i = 0; i < 8; ++i) {
        Chain const c = walkChain(v, n, trialTempo, pos + i * step, bound, vmax, false, marks, direction);
        if (c.score > bestScore) {
          bestScore = c.score;
          bestIndex = i;
          chainTempo = c.tempo;
        }
      }
      if (chainTempo < 10.0f) chainTempo = trialTempo;
      return bestIndex;
    };

    float forwardTempo = 0.0f;
    int const iF = bestTrial(1, t, r.end, forwardTempo);
    Chain const forward = walkChain(v, n, forwardTempo, pos + iF * step, r.end, vmax, true, marks, 1);
    if (r.start < 10 && forward.tempo > 10.0f) tempoOut = t = forward.tempo;

    float backwardTempo = 0.0f;
    int const iR = bestTrial(-1, t, r.start, backwardTempo);
    Chain const backward = walkChain(v, n, backwardTempo, pos + iR * step, r.start, vmax, true, marks, -1);
    if (r.start < 10 && backward.tempo > 10.0f) tempoOut = t = backward.tempo;

    // Each rest must be a strictly smaller range, which bounds the work.
    bool const restBefore = backward.stop != -1 && backward.stop - r.start > 2 * beat &&
                            std::fabs(pos + iR * step - backward.stop) > 2 * beat && backward.stop < r.end;
    bool const restAfter = forward.stop != -1 && r.end - forward.stop > 2 * beat &&
                           std::fabs(pos + iF * step - forward.stop) > 2 * beat && forward.stop > r.start;
    if (restBefore) pending.push_back({r.start, backward.stop, t});
    if (restAfter) pending.push_back({forward.stop, r.end, t});
  }
}

QVAudioDetectionTevuk::Chain QVAudioDetectionTevuk::GetBeatOffsetEstimation(const float* v, int n, float tempo,
                                                                            float from, int end, float vmax,
                                                                            bool marking, float* marks) {
  return walkChain(v, n, tempo, from, end, vmax, marking, marks, 1);
}

QVAudioDetectionTevuk::Chain QVAudioDetectionTevuk::GetBeatOffsetEstimationReverse(const float* v, int n, float tempo,
                                                                                   float from, int end, float vmax,
                                                                                   bool marking, float* marks) {
  return walkChain(v, n, tempo, from, end, vmax, marking, marks, -1);
}

// Forwards (direction 1) the chain walks up from `from` while below end - g - 1; backwards
// (direction -1) down while above end + g + 1. Reads and marks outside [0, n) are skipped: a
// chain that starts in the last beat has windows past the end of the arrays.
QVAudioDetectionTevuk::Chain QVAudioDetectionTevuk::walkChain(const float* v, int n, float tempo, float from,
                                                            int end, float vmax, bool marking, float* marks,
                                                            int direction) {
  Chain result;
  if (!(tempo > 0.0f)) return result;
  float f = static_cast<float>(kHopsPerMinute) / tempo;
  int const g = static_cast<int>(lrintf(f / 18.0f));
  float const limit = static_cast<float>(end - direction * (g + 1));
  if (direction * (limit - from) <= 0.0f) return result;

  auto mark = [&](int i, float value) {
    if (marking && marks && i >= 0 && i < n) marks[i] += value;
  };

  float o = from;
  int visited = 0, misses = 0, hits = 0;
  float score = 0.0f;
  bool measured = false;  // f was re-estimated from hits at least once
  while (direction * (limit - o) > 0.0f) {
    int const c = static_cast<int>(lrintf(o));
    float windowBest = 0.0f;
    float t = o;
    bool hit = false;
    for (int x = std::max(0, c - g); x < c + g && x < n; ++x) {
      float const value = std::fabs(v[x]);
      if (value <= windowBest || value <= 0.3f * vmax) continue;
      if (misses >= 4 && hits >= 4 && marking) {
        int const w = static_cast<int>(lrintf(o - direction * f * misses));
        int const lo = direction > 0 ? w + 1 : c;
        int const hi = direction > 0 ? c : w;
        if (marks) {
          for (int i = std::max(lo, 0); i < std::min(hi, n); ++i) stripBeatMark(marks[i]);
        }
        mark(w, kBreakMark);
        result.score = score;
        result.stop = w + direction;
        return result;
      }
      windowBest = value;
      misses = 0;
      t = static_cast<float>(x);
      hit = true;
      // The beats so far, from the start to this hit: a whole number of hops over the beats
      // between, so no bias either way.
      if (visited > 10) {
        f = direction * (static_cast<float>(x) - from) / static_cast<float>(visited);
        measured = true;
      }
    }
    int const tIndex = static_cast<int>(lrintf(t));
    if (direction * (t - from) > 3.0f) {
      score += valueAt(v, n, tIndex - 2) + valueAt(v, n, tIndex - 1);
      if (direction * (end - t) > 3.0f) {
        score += valueAt(v, n, tIndex) + valueAt(v, n, tIndex + 1) + valueAt(v, n, tIndex + 2);
        mark(tIndex, kBeatMark);
      }
    }
    o = t + direction * f;
    ++visited;
    if (hit) ++hits;
    else ++misses;
  }
  if (visited > 20 && measured) {
    result.tempo = static_cast<float>(kHopsPerMinute) / f;
    // Only the chosen chains vote: a trial that starts off the beat grid carries its offset
    // into f and would pull the average by a tenth of a BPM.
    if (marking) {
      beatEstimateSum += result.tempo;
      ++beatEstimateCount;
    }
  }
  result.score = score;
  return result;
}
