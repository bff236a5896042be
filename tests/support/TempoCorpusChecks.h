// The accuracy check both tempo detectors share: every entry of the quick corpus within the
// detector's tempo tolerance (or the material's own spread), and, where the beats are a steady
// grid at the reported tempo, every beat mark on a beat: an F-measure above 0.85, their mean
// offset within 2 ms and each of them within 10 ms.
#pragma once

#include "tests/support/TempoCorpus.h"
#include "tests/support/TempoHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

inline void expectCorpusAccuracy(QVAudioDetection& detector,
                                 const std::function<double(const tempo_corpus::Entry&)>& tolerance) {
  for (const auto& e : tempo_corpus::quick()) {
    SCOPED_TRACE(e.name);
    auto const score = tempo_harness::analyseAndScore(detector, drum_patterns::generate(e.pattern));
    EXPECT_NEAR(score.bpm, e.expectedBpm, std::max(tolerance(e), e.spread));
    if (e.steadyAtPlayedTempo()) {
      EXPECT_GT(score.fMeasure, 0.85);
      EXPECT_NEAR(score.offset.mean, 0.0, 0.002 * drum_patterns::RATE);
      EXPECT_LE(score.offset.worst, 0.010 * drum_patterns::RATE);
    }
  }
}
