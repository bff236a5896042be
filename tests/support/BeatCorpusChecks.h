// Scores a tempo detector on the generated beat corpus (BeatCorpus.h) and prints one row per
// class of material: the largest tempo error, the F-measure (70 ms) and the mean absolute,
// 95th-percentile and worst offset of the beat marks from the true attacks, in milliseconds.
// A mark is measured against the true beat nearest to it.
#pragma once

#include "dsp/analysis/QVAudioDetection.h"
#include "tests/support/BeatCorpus.h"
#include "tests/support/TempoHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace beat_checks {

struct ClassScore {
  std::string kind;
  double tempoError = 0.0;    // BPM, the largest of the class (against the nearest tempo played)
  bool steady = true;         // every track of the class keeps one tempo
  double fMeasure = 1.0;      // the lowest of the class
  double meanAbsMs = 0.0;     // over every mark of the class
  double p95Ms = 0.0;
  double worstMs = 0.0;
  int marks = 0;
};

inline double percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0.0;
  size_t const k = std::min(v.size() - 1, static_cast<size_t>(std::ceil(q * static_cast<double>(v.size()))) - 1);
  std::nth_element(v.begin(), v.begin() + static_cast<long>(k), v.end());
  return v[k];
}

// |offset| of every mark from its nearest true beat, in frames.
inline std::vector<double> absoluteOffsets(const std::vector<double>& marks, const std::vector<double>& truth) {
  std::vector<double> out;
  for (double m : marks) {
    auto it = std::lower_bound(truth.begin(), truth.end(), m);
    double best = 1e18;
    if (it != truth.end()) best = *it - m;
    if (it != truth.begin() && std::fabs(*(it - 1) - m) < std::fabs(best)) best = *(it - 1) - m;
    out.push_back(std::fabs(best));
  }
  return out;
}

// Runs `analyse` (a fresh detector's whole-track analysis in mode -1) over every track and
// gathers the scores by class, in the order the classes first appear.
inline std::vector<ClassScore> scoreCorpus(const std::vector<beat_corpus::Track>& corpus,
                                           const std::function<tempo_harness::Result(const beat_corpus::Track&)>& analyse,
                                           const char* title) {
  std::vector<ClassScore> scores;
  std::map<std::string, std::vector<double>> offsets;
  std::printf("%s\n%-26s %10s %10s %7s %9s %8s %9s\n", title, "track", "bpm", "error", "F", "mean ms", "p95 ms",
              "worst ms");
  for (const auto& track : corpus) {
    tempo_harness::Result const r = analyse(track);
    std::vector<double> const marks = tempo_harness::beatFrames(r);
    double tempoError = 1e9;
    for (double t : track.tempos) tempoError = std::min(tempoError, std::fabs(r.bpm - t));
    double const f = tempo_harness::fMeasure(marks, track.beatFrames, 0.07 * beat_corpus::RATE);
    std::vector<double> const abs = absoluteOffsets(marks, track.beatFrames);
    double mean = 0.0;
    for (double a : abs) mean += a / static_cast<double>(std::max<size_t>(abs.size(), 1));
    double const ms = 1000.0 / beat_corpus::RATE;
    std::printf("%-26s %10.3f %10.3f %7.3f %9.2f %8.2f %9.2f\n", track.name.c_str(), r.bpm, tempoError, f, mean * ms,
                percentile(abs, 0.95) * ms, abs.empty() ? 0.0 : *std::max_element(abs.begin(), abs.end()) * ms);

    auto it = std::find_if(scores.begin(), scores.end(), [&](const ClassScore& s) { return s.kind == track.kind; });
    if (it == scores.end()) {
      scores.push_back({track.kind});
      it = scores.end() - 1;
    }
    it->tempoError = std::max(it->tempoError, tempoError);
    it->steady = it->steady && track.bpm > 0.0;
    it->fMeasure = std::min(it->fMeasure, f);
    auto& all = offsets[track.kind];
    all.insert(all.end(), abs.begin(), abs.end());
  }
  std::printf("\n%-20s %10s %7s %9s %8s %9s %6s\n", "class", "bpm error", "F", "mean ms", "p95 ms", "worst ms", "marks");
  for (auto& s : scores) {
    const auto& all = offsets[s.kind];
    double const ms = 1000.0 / beat_corpus::RATE;
    for (double a : all) s.meanAbsMs += a * ms / static_cast<double>(all.size());
    s.p95Ms = percentile(all, 0.95) * ms;
    s.worstMs = all.empty() ? 0.0 : *std::max_element(all.begin(), all.end()) * ms;
    s.marks = static_cast<int>(all.size());
    std::printf("%-20s %10.3f %7.3f %9.2f %8.2f %9.2f %6d\n", s.kind.c_str(), s.tempoError, s.fMeasure, s.meanAbsMs,
                s.p95Ms, s.worstMs, s.marks);
  }
  std::fflush(stdout);
  return scores;
}

// A fresh detector's analysis of every track, scored by class.
inline std::vector<ClassScore> scoreDetector(const std::vector<beat_corpus::Track>& corpus, bool older, const char* title) {
  return scoreCorpus(
      corpus,
      [older](const beat_corpus::Track& t) {
        std::unique_ptr<QVAudioDetection> d(QVAudioDetection::create(true, older));
        d->setMarkValues(55.0f, 65.0f);
        return tempo_harness::analyse(*d, t.samples, -1, t.channels);
      },
      title);
}

// Every class: marks within 1 ms of their attacks on average and 3 ms at the 95th percentile,
// an F-measure of 0.99 (a breakdown's beats included), and a steady track's tempo within
// 0.02 BPM.
inline void expectBeatsOnTheirAttacks(const std::vector<ClassScore>& scores) {
  for (const auto& s : scores) {
    SCOPED_TRACE(s.kind);
    if (s.steady) {
      EXPECT_LE(s.tempoError, 0.02);
    }
    EXPECT_GE(s.fMeasure, 0.99);
    EXPECT_LE(s.meanAbsMs, 1.0);
    EXPECT_LE(s.p95Ms, 3.0);
  }
}

}  // namespace beat_checks
