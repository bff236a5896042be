// The accuracy check both tempo detectors share: every entry of the quick corpus within the
// detector's tempo tolerance, and its beats (where the reported tempo is the played one)
// found with an F-measure above 0.85 and a median offset under 40 ms.
#pragma once

#include "tests/support/TempoCorpus.h"
#include "tests/support/TempoHarness.h"

#include <gtest/gtest.h>

#include <functional>

inline void expectCorpusAccuracy(QVAudioDetection& detector,
                                 const std::function<double(const tempo_corpus::Entry&)>& tolerance) {
  for (const auto& e : tempo_corpus::quick()) {
    SCOPED_TRACE(e.name);
    auto const score = tempo_harness::analyseAndScore(detector, drum_patterns::generate(e.pattern));
    EXPECT_NEAR(score.bpm, e.expectedBpm, tolerance(e));
    if (e.expectedBpm == e.pattern.bpm) {
      EXPECT_GT(score.fMeasure, 0.85);
      EXPECT_NEAR(score.offsetFrames, 0.0, 0.04 * drum_patterns::RATE);
    }
  }
}
