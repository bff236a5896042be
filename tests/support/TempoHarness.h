// Runs one whole-track analysis the way the callers do (one-second blocks, per-hop arrays of
// 441 values per second, marks 55 and 65) and scores beat marks against true beat times.
#pragma once

#include "dsp/analysis/QVAudioDetection.h"
#include "tests/support/DrumPatterns.h"
#include "tests/support/GuardedFloats.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tempo_harness {

struct Result {
  float bpm = 0.0f;
  std::vector<float> onset, envelope, marks;
  std::vector<int> beats;     // hop indices carrying a beat mark
  bool arraysIntact = false;  // no write landed next to the caller's arrays
};

// Beat marks are 55 added to (or set over) a value below 1; break marks 65 are not beats.
inline std::vector<int> beatsFromMarks(const std::vector<float>& marks) {
  std::vector<int> beats;
  for (size_t i = 0; i < marks.size(); ++i) {
    float const m = marks[i];
    if (m >= 50.0f && !(m > 60.0f && m < 70.0f)) beats.push_back(static_cast<int>(i));
  }
  return beats;
}

// `samples` holds interleaved frames of `channels` channels at 44.1 kHz. The caller's arrays
// are exactly as long as the callers make them, with canaries around them (GuardedFloats).
inline Result analyse(QVAudioDetection& detector, const std::vector<float>& samples, int bpmMode = -1,
                      int channels = 1) {
  constexpr int block = QVAudioDetection::MAX_BLOCK_FRAMES;
  int const frames = static_cast<int>(samples.size() / static_cast<size_t>(channels));
  int const blocks = (frames + block - 1) / block;
  size_t const count = static_cast<size_t>(blocks) * QVAudioDetection::HOPS_PER_SECOND;
  GuardedFloats onset(count), envelope(count), marks(count), second(count);
  detector.resetAndStartProcessing(frames, 0);
  for (int b = 0; b < blocks; ++b) {
    int const n = std::min(block, frames - b * block);
    size_t const at = static_cast<size_t>(b) * QVAudioDetection::HOPS_PER_SECOND;
    float* blockStart = const_cast<float*>(samples.data()) + static_cast<size_t>(b) * block * channels;
    detector.process(blockStart, n, channels, &onset[at], &second[at], &envelope[at], 0);
  }
  detector.detectAudioFeatures(onset.data(), second.data(), envelope.data(), static_cast<int>(count), bpmMode,
                               marks.data());
  Result r;
  r.bpm = detector.getAverageBPM();
  r.onset = onset.values();
  r.envelope = envelope.values();
  r.marks = marks.values();
  r.beats = beatsFromMarks(r.marks);
  r.arraysIntact = onset.intact() && envelope.intact() && marks.intact() && second.intact();
  return r;
}

// F-measure of detected beat frames against true ones, each true beat matched at most once
// within `toleranceFrames`.
inline double fMeasure(const std::vector<double>& detected, const std::vector<double>& truth, double toleranceFrames) {
  if (detected.empty() || truth.empty()) return 0.0;
  std::vector<bool> used(truth.size(), false);
  int matched = 0;
  for (double d : detected) {
    auto it = std::lower_bound(truth.begin(), truth.end(), d - toleranceFrames);
    for (; it != truth.end() && *it <= d + toleranceFrames; ++it) {
      size_t const k = static_cast<size_t>(it - truth.begin());
      if (!used[k]) {
        used[k] = true;
        ++matched;
        break;
      }
    }
  }
  double const precision = static_cast<double>(matched) / detected.size();
  double const recall = static_cast<double>(matched) / truth.size();
  return precision + recall > 0 ? 2 * precision * recall / (precision + recall) : 0.0;
}

// Where detected beats sit against the true ones, in frames: each detected beat against its
// nearest true beat, positive when late.
struct Offsets {
  double median = 0.0;
  double mean = 0.0;
  double worst = 0.0;  // the largest distance, either way
};

inline Offsets offsetsOf(const std::vector<double>& detected, const std::vector<double>& truth) {
  Offsets o;
  std::vector<double> d;
  for (double x : detected) {
    auto it = std::lower_bound(truth.begin(), truth.end(), x);
    double best = 1e18;
    if (it != truth.end()) best = *it - x;
    if (it != truth.begin() && std::fabs(*(it - 1) - x) < std::fabs(best)) best = *(it - 1) - x;
    d.push_back(-best);
  }
  if (d.empty()) return o;
  for (double v : d) {
    o.mean += v / static_cast<double>(d.size());
    o.worst = std::max(o.worst, std::fabs(v));
  }
  std::nth_element(d.begin(), d.begin() + static_cast<long>(d.size() / 2), d.end());
  o.median = d[d.size() / 2];
  return o;
}

struct Score {
  float bpm = 0.0f;
  double fMeasure = 0.0;  // against the true beats, 70 ms tolerance
  Offsets offset;         // of the detected beats, in frames
};

inline std::vector<double> beatFrames(const Result& r) {
  std::vector<double> beats;
  for (int b : r.beats) beats.push_back(b * 100.0);
  return beats;
}

inline Score analyseAndScore(QVAudioDetection& detector, const drum_patterns::Track& track, int bpmMode = -1) {
  Result const r = analyse(detector, track.samples, bpmMode);
  std::vector<double> const beats = beatFrames(r);
  return {r.bpm, fMeasure(beats, track.beatFrames, 0.07 * drum_patterns::RATE), offsetsOf(beats, track.beatFrames)};
}

// A pattern with a loud burst in its last analysed beat: with forced slow tempos and short lengths it
// drives every lag and chain of the detectors towards the ends of their arrays. At 50 BPM the
// single beat dominates; at 5.75 BPM (one kick every eight beats of 46 BPM) the eight-beat lag
// does, which sends the older detector's beat-length search furthest.
inline std::vector<float> stressTrack(double seconds, double bpm = 50) {
  drum_patterns::Pattern p;
  p.bpm = bpm;
  p.seconds = seconds;
  auto samples = drum_patterns::generate(p).samples;
  // The detectors leave out the last second, so the burst sits just before it.
  for (size_t i = samples.size() - 61740; i < samples.size() - 46305; ++i)
    samples[i] += 0.9f * static_cast<float>(std::sin(static_cast<double>(i) * 0.024));
  return samples;
}

// Calls fn(seconds, played, samples) for every stress track: lengths that get no or a single
// analysis window, at both played tempos.
template <typename Fn>
void forEachStressTrack(Fn&& fn) {
  for (double seconds : {10.0, 14.0, 18.0, 30.0, 35.0, 36.0})
    for (double played : {50.0, 5.75}) fn(seconds, played, stressTrack(seconds, played));
}

}  // namespace tempo_harness
