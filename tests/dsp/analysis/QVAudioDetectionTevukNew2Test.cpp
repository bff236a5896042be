#include "dsp/analysis/QVAudioDetectionTevukNew2.h"

#include "dsp/AudioFFT.h"
#include "dsp/analysis/TempoEstimators.h"
#include "dsp/base/WindowsAndResampling.h"

#include "tests/dsp/analysis/BeatCorpusMp3.h"
#include "tests/support/BeatCorpusChecks.h"
#include "tests/support/DrumPatterns.h"
#include "tests/support/TempDir.h"
#include "tests/support/TempoCorpusChecks.h"
#include "tests/support/TempoHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

namespace {

std::unique_ptr<QVAudioDetectionTevukNew2> makeDetector() {
  auto d = std::make_unique<QVAudioDetectionTevukNew2>(true);
  d->setMarkValues(55.0f, 65.0f);
  return d;
}

int written(const std::vector<float>& onset) {
  int n = 0;
  for (float v : onset) n += v != -1.0f;
  return n;
}

}  // namespace

TEST(QVAudioDetectionTevukNew2Test, OnsetValuesPerBlockAndLeftover) {
  // r samples waiting plus n new: floor((r + n - 2048) / 100) + 1 values, and
  // (r + n - 2048) mod 100 + 1948 samples left behind. A new detector starts with the 2000
  // silent samples a full block would have left.
  auto d = makeDetector();
  EXPECT_EQ(d->bufferedSamples(), 2000);
  d->resetAndStartProcessing(44100 * 4, 0);
  struct Row {
    int frames, values, leftover;
  };
  const Row rows[] = {{47, 0, 2047}, {1, 1, 1948}, {150, 1, 1998}, {44100, 441, 1998}, {44100, 441, 1998}, {50, 1, 1948}};
  auto signal = drum_patterns::generate({}).samples;
  size_t at = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.frames);
    std::vector<float> onset(441, -1.0f);
    d->process(signal.data() + at, row.frames, 1, onset.data(), nullptr, nullptr, 0);
    at += static_cast<size_t>(row.frames);
    EXPECT_EQ(written(onset), row.values);
    EXPECT_EQ(d->bufferedSamples(), row.leftover);
  }
  // A fresh detector's first full block yields all of its 441 values and keeps 2000 samples.
  auto fresh = makeDetector();
  fresh->resetAndStartProcessing(44100, 0);
  std::vector<float> onset(441, -1.0f);
  fresh->process(signal.data(), 44100, 1, onset.data(), nullptr, nullptr, 0);
  EXPECT_EQ(written(onset), 441);
  EXPECT_EQ(fresh->bufferedSamples(), 2000);
  // Without an onset array the block is not even buffered.
  fresh->process(signal.data(), 44100, 1, nullptr, nullptr, nullptr, 0);
  EXPECT_EQ(fresh->bufferedSamples(), 2000);
}

TEST(QVAudioDetectionTevukNew2Test, FirstBlockValuesSitWhereLaterBlocksDo) {
  // The same click 10000 samples into the first and into the second block peaks exactly one
  // block's worth of values apart: the first block's values are not 20 values early.
  auto peakOf = [](int block) {
    auto d = makeDetector();
    d->resetAndStartProcessing(44100 * 2, 0);
    std::vector<float> audio(44100 * 2, 0.0f), onset(882, 0.0f);
    for (int i = 0; i < 200; ++i) audio[static_cast<size_t>(44100 * block + 10000 + i)] = (i % 8 < 4) ? 0.8f : -0.8f;
    for (int b = 0; b < 2; ++b) d->process(audio.data() + 44100 * b, 44100, 1, &onset[441 * b], nullptr, nullptr, 0);
    return static_cast<int>(std::max_element(onset.begin(), onset.end()) - onset.begin());
  };
  int const first = peakOf(0);
  EXPECT_EQ(peakOf(1) - first, 441);
  // The flux peaks a few values after the click's own index (100): the latency the beat
  // marks take back.
  EXPECT_GE(first, 100);
  EXPECT_LE(first, 110);
}

TEST(QVAudioDetectionTevukNew2Test, FluxWeighsBandsAndCountsOnlyRises) {
  // One tone per track, faded in smoothly after silence: each bin's magnitude only rises
  // while the tone enters the frames, so the flux of all the frames adds up to the band weight
  // times the steady tone's magnitude; once the frames lie wholly inside the steady tone the
  // flux is (almost) nothing.
  auto fluxOfTone = [](double hz) {
    auto d = makeDetector();
    d->resetAndStartProcessing(44100, 0);
    constexpr int kSilence = 2048, kFade = 32768, kSteady = 8192;
    std::vector<float> tone(kSilence + kFade + kSteady, 0.0f);
    for (int i = kSilence; i < static_cast<int>(tone.size()); ++i) {
      double const fade = i < kSilence + kFade ? 0.5 - 0.5 * std::cos(std::numbers::pi * (i - kSilence) / kFade) : 1.0;
      tone[static_cast<size_t>(i)] = static_cast<float>(0.5 * fade * std::sin(2 * std::numbers::pi * hz * i / 44100));
    }
    std::vector<float> onset(441, -1.0f);
    d->process(tone.data(), static_cast<int>(tone.size()), 1, onset.data(), nullptr, nullptr, 0);
    int const values = written(onset);
    EXPECT_GE(values, 400);
    double total = 0.0;
    for (int i = 0; i < values; ++i) total += onset[static_cast<size_t>(i)];
    return std::pair<double, double>{total, values > 0 ? onset[static_cast<size_t>(values - 1)] : 0.0};
  };
  double const hzPerBin = 44100.0 / 2048;
  auto const kick = fluxOfTone(10 * hzPerBin);
  auto const mid = fluxOfTone(100 * hzPerBin);
  auto const hat = fluxOfTone(300 * hzPerBin);
  EXPECT_GT(kick.first, 0.0);
  EXPECT_NEAR(mid.first / kick.first, 0.1, 0.005);
  EXPECT_NEAR(hat.first / kick.first, 0.15, 0.0075);
  // The band edges: 90 Hz, 450 Hz, 4.5 kHz and 8 kHz at 21.5 Hz a bin.
  auto d = makeDetector();
  d->resetAndStartProcessing(44100, 0);
  std::vector<float> silence(4096, 0.0f), onset(441, 0.0f);
  d->process(silence.data(), 4096, 1, onset.data(), nullptr, nullptr, 0);
  // Outside the bands only the window's far leakage reaches a counted bin: a steady tone's
  // frame (a frame at the halved rate, windowed as the detector windows it) weighed from
  // silence. A fading tone's flux also holds the fade's own sidebands, which a sub-bass tone
  // two bins under the kick band spreads into it; the treble tone shows it through the whole
  // path too.
  auto steadyFrameFlux = [&d](int bin) {
    constexpr int n = QVAudioDetectionTevukNew2::TRANSFORM_SAMPLES;
    QVFFTWAudioFFT fft;
    EXPECT_TRUE(fft.init(n));
    std::vector<float> window(n, 1.0f), weights(n / 2 + 1), previous(n / 2 + 1, 0.0f);
    DoWindowFunc(kWindowHann, n, window.data());
    for (int i = 0; i < n; ++i)
      fft.inputBuffer()[i] = window[static_cast<size_t>(i)] * 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * bin * i / n));
    for (int b = 0; b <= n / 2; ++b) weights[static_cast<size_t>(b)] = d->binWeight(b);
    return fftGetMagnitudeOnsetData(fft, previous.data(), weights.data(), 0, n / 2 + 1);
  };
  for (int bin : {2, 400}) EXPECT_LT(steadyFrameFlux(bin), steadyFrameFlux(10) * 1e-3f) << bin;
  EXPECT_LT(fluxOfTone(400 * hzPerBin).first, kick.first * 1e-3);
  const std::pair<int, float> weights[] = {{2, 0.0f},   {3, 0.0f},    {4, 1.0f},     {20, 1.0f},  {21, 0.1f},
                                           {208, 0.1f}, {209, 0.15f}, {371, 0.15f}, {372, 0.0f}, {400, 0.0f}};
  for (auto const& [bin, weight] : weights) EXPECT_EQ(d->binWeight(bin), weight) << bin;
  // The tone holds: the last frame, wholly inside it, adds (almost) nothing.
  EXPECT_LT(kick.second, kick.first * 1e-3);
}

TEST(QVAudioDetectionTevukNew2Test, ANewTrackStartsFromTheSilentHistoryOfAFreshDetector) {
  auto loud = drum_patterns::generate({}).samples;
  std::vector<float> silence(44100, 0.0f), onset(441, 0.0f);
  auto d = makeDetector();
  d->resetAndStartProcessing(44100, 0);
  // An odd count leaves a sample in the decimator and a partial frame in the history.
  d->process(loud.data(), 44099, 1, onset.data(), nullptr, nullptr, 0);
  ASSERT_NE(d->bufferedSamples(), 2000);
  d->resetAndStartProcessing(44100, 0);
  EXPECT_EQ(d->bufferedSamples(), 2000);
  std::fill(onset.begin(), onset.end(), -1.0f);
  d->process(silence.data(), 44100, 1, onset.data(), nullptr, nullptr, 0);
  EXPECT_EQ(onset, std::vector<float>(441, 0.0f));
}

TEST(QVAudioDetectionTevukNew2Test, TooShortTracksGiveNoTempoAndNoMarks) {
  for (double seconds : {1.5, 9.0}) {
    SCOPED_TRACE(seconds);
    drum_patterns::Pattern p;
    p.seconds = seconds;
    auto d = makeDetector();
    auto r = tempo_harness::analyse(*d, drum_patterns::generate(p).samples);
    EXPECT_EQ(r.bpm, 0.0f);
    for (float m : r.marks) ASSERT_EQ(m, 0.0f);
  }
  auto silent = makeDetector();
  auto quiet = tempo_harness::analyse(*silent, std::vector<float>(44100 * 20, 0.0f));
  EXPECT_EQ(quiet.bpm, 0.0f);
  EXPECT_TRUE(quiet.beats.empty());
  // Ten seconds are analysed; nine seconds of onset curve pin the tempo less tightly.
  drum_patterns::Pattern p;
  p.seconds = 10.0;
  auto d = makeDetector();
  EXPECT_NEAR(tempo_harness::analyse(*d, drum_patterns::generate(p).samples).bpm, 120.0f, 0.25f);
}

TEST(QVAudioDetectionTevukNew2Test, ModesSelectTheTempoRange) {
  struct Row {
    double bpm;
    int mode;
    double expected;
    double tolerance;
  };
  const Row rows[] = {{174, -1, 87, 0.05},  {174, -3, 174, 0.05},   {90, -2, 90, 0.05},
                      {90, -3, 180, 0.05},  {128, 128, 128, 0.05},  {128, 64, 64, 0.1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.bpm);
    SCOPED_TRACE(row.mode);
    drum_patterns::Pattern p;
    p.bpm = row.bpm;
    p.seconds = 40;
    auto d = makeDetector();
    EXPECT_NEAR(tempo_harness::analyse(*d, drum_patterns::generate(p).samples, row.mode).bpm, row.expected, row.tolerance);
  }
}

TEST(QVAudioDetectionTevukNew2Test, FractionalTempoIsNotRoundedAway) {
  drum_patterns::Pattern p;
  p.bpm = 127.5;
  p.seconds = 60;
  auto d = makeDetector();
  float const bpm = tempo_harness::analyse(*d, drum_patterns::generate(p).samples).bpm;
  EXPECT_NEAR(bpm, 127.5f, 0.05f);
  p.bpm = 128.0;
  EXPECT_NEAR(tempo_harness::analyse(*d, drum_patterns::generate(p).samples).bpm, 128.0f, 0.05f);
}

TEST(QVAudioDetectionTevukNew2Test, CorpusTemposAndBeats) {
  // Every steady tempo within 0.02 BPM, the 10 s and 15 s tracks included (no octave errors
  // inside the range: the jumps and the drift within their stated spreads); beat marks on the
  // beats.
  auto d = makeDetector();
  expectCorpusAccuracy(*d, [](const tempo_corpus::Entry&) { return 0.02; });
}

TEST(QVAudioDetectionTevukNew2Test, ArrayBoundsStressForcedSlowTempiAndShortTracks) {
  // The arrays are exactly as long as the caller's, between canaries that a stray write
  // changes (and that make asan poisons, so a stray read is reported as well).
  tempo_harness::forEachStressTrack([](double seconds, double played, const std::vector<float>& samples) {
    for (int mode : {46, 53, 0, 1, 2, 400}) {
      SCOPED_TRACE(seconds);
      SCOPED_TRACE(played);
      SCOPED_TRACE(mode);
      auto d = makeDetector();
      auto const r = tempo_harness::analyse(*d, samples, mode);
      float const bpm = r.bpm;
      EXPECT_TRUE(r.arraysIntact);
      EXPECT_TRUE(std::isfinite(bpm));
      // Forced slow tempos stay near the forced range; the refinement may walk a little
      // past its 1.2 BPM margin.
      if (played == 50.0 && mode > 2 && mode < 60) {
        EXPECT_NEAR(bpm, mode, 4.0f);
      }
    }
  });
}

TEST(QVAudioDetectionTevukNew2Test, BeatsSitOnTheirAttacksInEveryClassOfMaterial) {
  // Clicks, drums of every kind, soft chords and pads without drums, breakdowns without
  // attacks, tempo steps and an MP3 through the decoder: the table shows each class.
  TempDir dir;
  beat_checks::expectBeatsOnTheirAttacks(
      beat_checks::scoreDetector(beat_corpus::allWithMp3(dir), false, "current detector"));
}
