#include "dsp/analysis/QVAudioDetectionTevuk.h"

#include "dsp/analysis/TempoKernels.h"
#include "tests/dsp/analysis/BeatCorpusMp3.h"
#include "tests/support/BeatCorpusChecks.h"
#include "tests/support/DrumPatterns.h"
#include "tests/support/TempDir.h"
#include "tests/support/GuardedFloats.h"
#include "tests/support/TempoCorpusChecks.h"
#include "tests/support/TempoHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

std::unique_ptr<QVAudioDetectionTevuk> makeTevuk() {
  auto d = std::make_unique<QVAudioDetectionTevuk>(true);
  d->setMarkValues(55.0f, 65.0f);
  return d;
}

std::vector<float> tevukRamp(int frames) {
  std::vector<float> v(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) v[static_cast<size_t>(i)] = 0.001f * static_cast<float>(i % 500) - 0.25f;
  return v;
}

float meanMagnitude(const std::vector<float>& v, int from, int to) {
  double sum = 0.0;
  for (int i = from; i < to; ++i) sum += std::fabs(v[static_cast<size_t>(i)]);
  return static_cast<float>(sum / (to - from));
}

std::vector<float> tevukEnvelopeOf(QVAudioDetectionTevuk& d, const std::vector<float>& block) {
  std::vector<float> onset(442, -1.0f);
  d.process(const_cast<float*>(block.data()), static_cast<int>(block.size()), 1, onset.data(), nullptr, nullptr, 0);
  return onset;
}

// Pulses of 0.9 every 200 values from 100 (26460 / 200 = 132.3 BPM), with the beats in
// [gapFrom, gapTo) left out.
std::vector<float> pulseTrain(int n, int gapFrom = -1, int gapTo = -1) {
  std::vector<float> v(static_cast<size_t>(n), 0.0f);
  for (int k = 0; 100 + 200 * k < n; ++k)
    if (k < gapFrom || k >= gapTo) v[static_cast<size_t>(100 + 200 * k)] = 0.9f;
  return v;
}

}  // namespace

TEST(QVAudioDetectionTevukTest, EnvelopeIsTheMeanMagnitudeOfEveryHop) {
  struct Row {
    int frames, values;
  };
  // lrint rounds halves to even: 22050 frames give 220 values.
  for (Row r : {Row{49, 0}, Row{149, 1}, Row{150, 2}, Row{8000, 80}, Row{22050, 220}, Row{44100, 441}}) {
    auto d = makeTevuk();
    auto onset = tevukEnvelopeOf(*d, tevukRamp(r.frames));
    int written = 0;
    for (float v : onset) written += v != -1.0f;
    EXPECT_EQ(written, r.values) << r.frames;
  }
  // Blocks shorter than one filter run are taken as they are; the last value covers what is
  // left of the block (50 samples of a 150-sample block).
  for (int frames : {150, 8000}) {
    auto d = makeTevuk();
    auto in = tevukRamp(frames);
    auto onset = tevukEnvelopeOf(*d, in);
    int const count = static_cast<int>(lrint(frames * 0.01));
    for (int i = 0; i < count; ++i) {
      int const to = std::min(100 * i + 100, frames);
      EXPECT_NEAR(onset[static_cast<size_t>(i)], meanMagnitude(in, 100 * i, to), 1e-6) << i;
    }
  }
}

TEST(QVAudioDetectionTevukTest, EnvelopeFiltersWholeRunsOnlyAndKeepsFilterStateWithinATrack) {
  auto in = tevukRamp(22050);
  auto d = makeTevuk();
  auto onset = tevukEnvelopeOf(*d, in);
  // Two runs of 8820 are band-filtered; from sample 17640 on the block is taken raw.
  int filteredDiffer = 0;
  for (int i = 0; i < 176; ++i) filteredDiffer += std::fabs(onset[static_cast<size_t>(i)] - meanMagnitude(in, 100 * i, 100 * i + 100)) > 1e-3f;
  EXPECT_GT(filteredDiffer, 150);
  for (int i = 177; i < 220; ++i) ASSERT_NEAR(onset[static_cast<size_t>(i)], meanMagnitude(in, 100 * i, 100 * i + 100), 1e-6) << i;

  // The same block again within a track gives other values: the filters remember. A new
  // track starts them from silence, as a fresh detector does.
  auto block = tevukRamp(8820);
  auto fresh = makeTevuk();
  fresh->resetAndStartProcessing(44100, 0);
  auto first = tevukEnvelopeOf(*fresh, block);
  auto again = tevukEnvelopeOf(*fresh, block);
  EXPECT_NE(first[5], again[5]);
  fresh->resetAndStartProcessing(44100, 0);
  EXPECT_EQ(tevukEnvelopeOf(*fresh, block), first);
}

TEST(QVAudioDetectionTevukTest, TrackLengthLimits) {
  for (double seconds : {1.5, 9.0}) {
    drum_patterns::Pattern p;
    p.seconds = seconds;
    auto d = makeTevuk();
    auto r = tempo_harness::analyse(*d, drum_patterns::generate(p).samples);
    EXPECT_EQ(r.bpm, 0.0f) << seconds;
    for (float m : r.marks) ASSERT_EQ(m, 0.0f);
  }
  drum_patterns::Pattern p;
  p.seconds = 10.0;
  auto d = makeTevuk();
  EXPECT_NEAR(tempo_harness::analyse(*d, drum_patterns::generate(p).samples).bpm, 120.0f, 1.2f);
  // Silence has no tempo and no beats (not the top of the range).
  auto silent = makeTevuk();
  auto r = tempo_harness::analyse(*silent, std::vector<float>(44100 * 20, 0.0f));
  EXPECT_EQ(r.bpm, 0.0f);
  EXPECT_TRUE(r.beats.empty());
}

TEST(QVAudioDetectionTevukTest, MarksMoveEarlierAndLeaveTheirValue) {
  struct Row {
    float mark, left;
  };
  for (Row r : {Row{55.3f, 0.3f}, Row{65.2f, 0.2f}, Row{75.1f, 0.1f}, Row{120.4f, 120.4f}}) {
    std::vector<float> marks(200, 0.5f);
    marks[133] = r.mark;
    shiftMarksEarlier(marks.data(), 200, 33);
    EXPECT_EQ(marks[100], r.mark);
    EXPECT_NEAR(marks[133], r.left, 1e-4f);
    EXPECT_EQ(marks[99], 0.5f);
  }
  std::vector<float> edge(40, 0.0f);
  edge[39] = 55.0f;  // the last entry moves; nothing past the array is touched
  shiftMarksEarlier(edge.data(), 40, 33);
  EXPECT_EQ(edge[6], 55.0f);

  // With the curve, a mark on one of its peaks moves by the delay from where the peak lies
  // between entries: 33.2 values from a peak a third of an entry late is 33.53, so 34; from a
  // peak a third early, 32.87, so 33; off a peak, the delay alone.
  struct Peak {
    float before, at, after;
    int landsAt;
  };
  for (Peak p : {Peak{0.5f, 1.0f, 0.9f, 99}, Peak{0.9f, 1.0f, 0.5f, 100}, Peak{0.2f, 0.5f, 0.9f, 100}}) {
    std::vector<float> marks(200, 0.0f), curve(200, 0.0f);
    curve[132] = p.before;
    curve[133] = p.at;
    curve[134] = p.after;
    marks[133] = 55.0f;
    shiftMarksEarlier(marks.data(), 200, 33.2f, curve.data());
    EXPECT_EQ(marks[static_cast<size_t>(p.landsAt)], 55.0f) << p.before << " " << p.after;
    EXPECT_EQ(marks[133], 0.0f);
  }
  EXPECT_NEAR(peakOffset(std::vector<float>{0.5f, 1.0f, 0.9f}.data(), 3, 1), 1.0f / 3.0f, 1e-6f);
}

TEST(QVAudioDetectionTevukTest, ChainFollowsPulsesAndEstimatesTempo) {
  auto d = makeTevuk();
  int const n = 6500;
  auto v = pulseTrain(n);
  std::vector<float> marks(static_cast<size_t>(n), 0.0f);
  auto trial = d->GetBeatOffsetEstimation(v.data(), n, 132.3f, 100.0f, n - 5, 0.9f, false, marks.data());
  EXPECT_GT(trial.score, 0.0f);
  EXPECT_NEAR(trial.tempo, 132.3f, 0.7f);
  EXPECT_EQ(d->beatEstimateCount, 0);  // trials do not vote
  for (float m : marks) ASSERT_EQ(m, 0.0f);

  // With marking, every beat the chain passes gets 55 (the start itself is not scored).
  auto chain = d->GetBeatOffsetEstimation(v.data(), n, 132.3f, 100.0f, n - 5, 0.9f, true, marks.data());
  EXPECT_EQ(chain.stop, -1);
  EXPECT_EQ(d->beatEstimateCount, 1);
  for (int k = 1; 100 + 200 * k < n - 8; ++k) EXPECT_EQ(marks[static_cast<size_t>(100 + 200 * k)], 55.0f) << k;

  std::vector<float> back(static_cast<size_t>(n), 0.0f);
  auto reverse = d->GetBeatOffsetEstimationReverse(v.data(), n, 132.3f, 6100.0f, 5, 0.9f, true, back.data());
  EXPECT_NEAR(reverse.tempo, 132.3f, 0.7f);
  for (int k = 1; k < 29; ++k) EXPECT_EQ(back[static_cast<size_t>(100 + 200 * k)], 55.0f) << k;
}

TEST(QVAudioDetectionTevukTest, ChainBreaksAfterFourMissesAndTheRestIsWalkedToo) {
  auto d = makeTevuk();
  int const n = 6500;
  auto v = pulseTrain(n, 10, 16);  // beats 10 to 15 missing
  std::vector<float> marks(static_cast<size_t>(n), 0.0f);
  auto chain = d->GetBeatOffsetEstimation(v.data(), n, 132.3f, 100.0f, n - 5, 0.9f, true, marks.data());
  // The break sits where the misses began: beat 10 at 2100 keeps its beat mark and gets the
  // break mark; the beats guessed inside the gap lose theirs.
  EXPECT_EQ(chain.stop, 2101);
  EXPECT_EQ(marks[2100], 55.0f + 65.0f);
  for (int i = 2101; i < 3300; ++i) ASSERT_EQ(marks[static_cast<size_t>(i)], 0.0f) << i;
  EXPECT_EQ(marks[3300], 0.0f);

  std::vector<float> all(static_cast<size_t>(n), 0.0f);
  float tempoOut = -1.0f;
  d->MarkBeatOffsets(v.data(), n, 132.3f, 5, n - 5, tempoOut, all.data());
  int after = 0;
  for (int k = 16; 100 + 200 * k < n - 8; ++k) after += all[static_cast<size_t>(100 + 200 * k)] >= 55.0f;
  EXPECT_GE(after, 12);
}

TEST(QVAudioDetectionTevukTest, ArrayBoundsChainsStartingInTheLastBeat) {
  // Backward trials start up to 7/8 of a beat after the loudest point; when that point lies in
  // the last beat, their first windows and marks reach past the arrays (exactly sized between
  // canaries here, poisoned under the address sanitizer).
  auto d = makeTevuk();
  int const n = 1000;
  GuardedFloats v(n), marks(n);
  for (int i = 0; i < n; i += 200) v[static_cast<size_t>(i)] = 0.9f;
  v[990] = 0.95f;
  struct Row {
    float from, backScore;
  };
  // Walking down at 575 values a beat (46 BPM) the chain scores only what it meets inside the
  // array: from 995 and from 1400 it lands on pulses (their own values and neighbours), from
  // 1100 its windows fall between them. Forwards, each start is already past the end.
  for (Row row : {Row{995.0f, 1.85f}, Row{1100.0f, 0.0f}, Row{1400.0f, 1.8f}}) {
    SCOPED_TRACE(row.from);
    auto const back = d->GetBeatOffsetEstimationReverse(v.data(), n, 46.0f, row.from, 5, 0.95f, true, marks.data());
    auto const forward = d->GetBeatOffsetEstimation(v.data(), n, 46.0f, row.from, n - 5, 0.95f, true, marks.data());
    EXPECT_NEAR(back.score, row.backScore, 1e-5f);
    EXPECT_EQ(back.stop, -1);
    EXPECT_EQ(forward.score, 0.0f);
  }
  float tempoOut = -1.0f;
  d->MarkBeatOffsets(v.data(), n, 46.0f, 5, n - 5, tempoOut, marks.data());
  for (int i = 0; i < n; ++i) ASSERT_TRUE(std::isfinite(marks[static_cast<size_t>(i)]));
  EXPECT_TRUE(v.intact());
  EXPECT_TRUE(marks.intact());
}

TEST(QVAudioDetectionTevukTest, CorpusTemposAndBeats) {
  // Every steady tempo within 0.02 BPM, the 10 s and 15 s tracks included: the grid through
  // the beats' attacks reads it, not the chains' whole beat lengths. No octave errors inside
  // the range; beat marks on the beats.
  auto d = makeTevuk();
  expectCorpusAccuracy(*d, [](const tempo_corpus::Entry&) { return 0.02; });
}

TEST(QVAudioDetectionTevukTest, SnareOnlyBackbeatIsNotReadAsTwoThirdsOfItsTempo) {
  // The kick band hears only the snare on 2 and 4: every 4 and 8 beats of 120 BPM and of 80
  // alike. From a minute on, the four- and eight-beat lags alone tipped it to 80.
  for (double seconds : {60.0, 120.0}) {
    SCOPED_TRACE(seconds);
    auto const e = tempo_corpus::entry(120, seconds, 0, 0.05, 1, 120, drum_patterns::Groove::KicklessBackbeat);
    auto d = makeTevuk();
    EXPECT_NEAR(tempo_harness::analyse(*d, drum_patterns::generate(e.pattern).samples).bpm, 120.0f, 0.05f);
  }
}

TEST(QVAudioDetectionTevukTest, ArrayBoundsStressForcedSlowTempiShortTracksAndLateHits) {
  // Forced tempos down to 46 BPM reach 8 beats past the curve, silent or window-less tracks
  // fall back to 16 beats, and a hit in the last beat starts backward chains past the end.
  // The caller's arrays are exactly sized between canaries (poisoned under make asan).
  tempo_harness::forEachStressTrack([](double seconds, double played, const std::vector<float>& samples) {
    for (int mode : {46, 53, 60, -2, 1, 400}) {
      SCOPED_TRACE(seconds);
      SCOPED_TRACE(played);
      SCOPED_TRACE(mode);
      auto d = makeTevuk();
      auto const r = tempo_harness::analyse(*d, samples, mode);
      EXPECT_TRUE(r.arraysIntact);
      // No tempo, or one near the forced range: the chains' refinement may walk up to 4 BPM
      // past it. A range below 10 BPM has no tempo at all.
      TempoRange const range = tempoRangeForMode(mode);
      if (range.minBpm < 10) {
        EXPECT_EQ(r.bpm, 0.0f);
      }
      if (r.bpm != 0.0f) {
        EXPECT_GE(r.bpm, range.minBpm - 4.0f);
        EXPECT_LE(r.bpm, range.maxBpm + 4.0f);
      }
    }
    auto d = makeTevuk();
    auto const silent = tempo_harness::analyse(*d, std::vector<float>(samples.size(), 0.0f), 60);
    EXPECT_TRUE(silent.arraysIntact);
    EXPECT_EQ(silent.bpm, 0.0f);
    EXPECT_TRUE(silent.beats.empty());
  });
}

TEST(QVAudioDetectionTevukTest, BeatsSitOnTheirAttacksInEveryClassOfMaterial) {
  TempDir dir;
  beat_checks::expectBeatsOnTheirAttacks(
      beat_checks::scoreDetector(beat_corpus::allWithMp3(dir), true, "older detector"));
}
