#include "dsp/analysis/TempoEstimators.h"

#include "common/QVLogging.h"
#include "dsp/AudioFFT.h"
#include "dsp/analysis/TempoKernels.h"
#include "dsp/analysis/TempoSpectrum.h"
#include "tests/support/RandomSignal.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <vector>

namespace {

// A per-hop pulse train: value 1 at every beat of `bpm`, from `offset`, rounded to the hop.
std::vector<float> pulses(int n, double bpm, double offset = 0.0) {
  std::vector<float> v(static_cast<size_t>(n), 0.0f);
  double const period = kHopsPerMinute / bpm;
  for (double t = offset; t < n; t += period) v[static_cast<size_t>(std::lround(t)) % v.size()] = 1.0f;
  return v;
}

std::unique_ptr<float[]> exact(const std::vector<float>& v) {
  std::unique_ptr<float[]> p(new float[v.size()]);
  std::copy(v.begin(), v.end(), p.get());
  return p;
}

}  // namespace

TEST(RectifySignalTest, MatchesSmoothedForwardDifference) {
  auto in = randomSignal(300, 7);
  std::vector<float> tmp(300), out(300);
  RectifySignal(in.data(), tmp.data(), out.data(), 300);
  const auto& k = tempoSmoothingKernel();
  EXPECT_DOUBLE_EQ(k[0], 1.0);
  EXPECT_NEAR(k[32], std::pow(1.145, 32), 1e-9);
  EXPECT_NEAR(k[33], std::pow(1.145, 33), 1e-9);
  EXPECT_NEAR(k[65], 1.145, 1e-12);
  std::vector<double> smooth(300);
  for (int j = 0; j < 300; ++j) {
    double s = 0.0;
    for (int l = 0; l < 66 && j - l >= 0; ++l) s += std::fabs(in[static_cast<size_t>(j - l)]) * k[static_cast<size_t>(l)];
    smooth[static_cast<size_t>(j)] = s;
  }
  for (int i = 0; i < 300; ++i) {
    double const next = i + 1 < 300 ? smooth[static_cast<size_t>(i + 1)] : 0.0;
    double const expected = std::max(0.0, next - smooth[static_cast<size_t>(i)]);
    ASSERT_NEAR(out[static_cast<size_t>(i)], expected, 1e-3 * (1.0 + std::fabs(expected))) << i;
  }
  // In place works as well (the base calls it that way).
  RectifySignal(in.data(), tmp.data(), in.data(), 300);
  for (int i = 0; i < 300; ++i) ASSERT_EQ(in[static_cast<size_t>(i)], out[static_cast<size_t>(i)]);
}

TEST(GoertzelTest, ManyBinsAtOnceGiveEachBinsOwnMagnitude) {
  auto x = randomSignal(3000, 5, 0.0f, 1.0f);
  float const bins[11] = {0.0f, 1.0f, 2.5f, 17.25f, 100.0f, 333.3f, 700.0f, 1200.75f, 1499.0f, 3.0f, 9.9f};
  float out[11];
  goertzelMagnitudes(x.data(), 3000, bins, 11, out);
  for (int k = 0; k < 11; ++k) EXPECT_EQ(out[k], goertzel_mag_new(x.data(), 3000, bins[k], nullptr)) << bins[k];
  // No values are no signal at any bin, not a division by zero.
  goertzelMagnitudes(x.data(), 0, bins, 11, out);
  for (int k = 0; k < 11; ++k) EXPECT_EQ(out[k], 0.0f) << bins[k];
}

TEST(GoertzelTest, MatchesDirectDftAtWholeAndFractionalBins) {
  auto x = randomSignal(1000, 3, 0.0f, 1.0f);
  for (float bin : {0.0f, 3.0f, 17.25f, 101.5f}) {
    std::complex<double> sum = 0.0;
    for (int i = 0; i < 1000; ++i) sum += static_cast<double>(x[static_cast<size_t>(i)]) * std::polar(1.0, -2 * std::numbers::pi * bin * i / 1000);
    float phase = 0.0f;
    float const m = goertzel_mag_new(x.data(), 1000, bin, &phase);
    EXPECT_NEAR(m, std::abs(sum), 1e-3 * std::abs(sum) + 1e-3) << bin;
  }
  EXPECT_EQ(goertzel_mag_new(x.data(), 0, 1.0f, nullptr), 0.0f);
}

TEST(TempoRangeTest, ModesAndBoundedAutocorrelation) {
  struct Row {
    int mode, lo, hi;
  };
  for (Row r : {Row{-1, 76, 150}, Row{-2, 56, 100}, Row{-3, 101, 195}, Row{128, 127, 129}, Row{46, 45, 47}}) {
    TempoRange const t = tempoRangeForMode(r.mode);
    EXPECT_EQ(t.minBpm, r.lo) << r.mode;
    EXPECT_EQ(t.maxBpm, r.hi) << r.mode;
  }
  // Reads stop at the end of what is there: the tail counts as 0.
  auto v = exact(std::vector<float>(10, 1.0f));
  EXPECT_DOUBLE_EQ(boundedAutoCorrelation(v.get(), 10, 10, 0), 9.0);
  EXPECT_DOUBLE_EQ(boundedAutoCorrelation(v.get(), 10, 10, 4), 6.0);
  EXPECT_DOUBLE_EQ(boundedAutoCorrelation(v.get(), 10, 10, 9), 1.0);
  EXPECT_DOUBLE_EQ(boundedAutoCorrelation(v.get(), 10, 10, 50), 0.0);
}

TEST(ClassicAutocorrelationTest, FindsPulseTempoAndLaterTempoWinsTies) {
  int const n = 441 * 40;
  auto d = exact(pulses(n, 120.0));
  EXPECT_EQ(getBPMEstimateAutocorrelationClassicAdaptive_new(d.get(), n, 441, 76, 150), 120.0f);
  // Silence scores 0 everywhere: the highest tempo of the range wins the tie.
  auto zeros = exact(std::vector<float>(static_cast<size_t>(n), 0.0f));
  EXPECT_EQ(getBPMEstimateAutocorrelationClassicAdaptive_new(zeros.get(), n, 441, 76, 150), 150.0f);
  EXPECT_EQ(getBPMEstimateAutocorrelationClassicAdaptive_new(d.get(), n, 441, 150, 76), 0.0f);
  // A forced 46 BPM on a 12 s curve: 8 beats reach past the end, read as silence.
  int const shortN = 441 * 12;
  auto s = exact(pulses(shortN, 46.0));
  EXPECT_NEAR(getBPMEstimateAutocorrelationClassicAdaptive_new(s.get(), shortN, 441, 45, 47), 46.0f, 1.0f);
}

// One spectrum serves every call, as the detector's serves track after track: each transform
// leaves its output where the next one's padding goes.
TEST(TempoSpectrumTest, AutocorrelationEqualsDirectAutocorrelation) {
  TempoSpectrum spectrum;
  auto x = randomSignal(500, 11, 0.0f, 1.0f);
  std::vector<float> out(500);
  spectrum.autocorrelation(x.data(), 500, out.data(), 500);
  for (int lag : {0, 1, 37, 250, 499}) {
    double direct = 0.0;
    for (int i = 0; i + lag < 500; ++i) direct += x[static_cast<size_t>(i)] * x[static_cast<size_t>(i + lag)];
    EXPECT_NEAR(out[static_cast<size_t>(lag)], direct, 1e-3 * direct) << lag;
  }
  // No product reaches a lag of 500 or more, however many lags are asked for: those are 0,
  // and the lags below them are what a shorter request gives.
  std::vector<float> wide(1100, -1.0f);
  spectrum.autocorrelation(x.data(), 500, wide.data(), 1100);
  for (int lag = 0; lag < 500; ++lag) EXPECT_NEAR(wide[static_cast<size_t>(lag)], out[static_cast<size_t>(lag)], 1e-4f * out[0]) << lag;
  for (int lag = 500; lag < 1100; ++lag) EXPECT_EQ(wide[static_cast<size_t>(lag)], 0.0f) << lag;
  std::vector<float> few(40, -1.0f);
  spectrum.autocorrelation(x.data(), 500, few.data(), 40);
  for (int lag = 0; lag < 40; ++lag) EXPECT_NEAR(few[static_cast<size_t>(lag)], out[static_cast<size_t>(lag)], 1e-4f * out[0]) << lag;
  // After a longer curve of another size, back to this one: exactly what a fresh spectrum gives.
  auto longer = randomSignal(3000, 12, 0.0f, 1.0f);
  std::vector<float> scratch(3000);
  spectrum.autocorrelation(longer.data(), 3000, scratch.data(), 3000);
  spectrum.autocorrelation(x.data(), 500, wide.data(), 1100);
  TempoSpectrum fresh;
  std::vector<float> expected(1100);
  fresh.autocorrelation(x.data(), 500, expected.data(), 1100);
  EXPECT_EQ(wide, expected);
}

TEST(SimpleFftTest, ReportsBinCentreOfLargestPeak) {
  int const n = 4096;
  std::vector<float> d(n);
  int const k = 20;  // bin 20 of 4096 at 441 per second is 129.2 BPM
  for (int i = 0; i < n; ++i) d[static_cast<size_t>(i)] = static_cast<float>(std::cos(2 * std::numbers::pi * k * i / n));
  TempoSpectrum spectrum;
  float const t = getBPMEstimateSimpleFFT_new(spectrum, d.data(), n, 441, 76, 150);
  EXPECT_FLOAT_EQ(t, static_cast<float>((k + 0.5) * 26460.0 / n));
  float magnitude = 0.0f, phase = 0.0f;
  std::vector<float> zeros(static_cast<size_t>(n), 0.0f);
  EXPECT_EQ(fftForward_new(spectrum, zeros.data(), n, n, 10, 30, &magnitude, &phase), -1);
}

TEST(MarkBeatsUsingDPTest, ClickCurveGivesEvenlySpacedMarks) {
  int const n = 441 * 30;
  auto onset = pulses(n, 120.0, 60.0);  // period 220.5 hops
  std::vector<float> marks(static_cast<size_t>(n), 0.3f);
  markBeatsUsingDP(onset.data(), n, 120.0f, marks.data());
  std::vector<int> beats;
  for (int i = 0; i < n; ++i) {
    if (marks[static_cast<size_t>(i)] != 0.3f) {
      ASSERT_EQ(marks[static_cast<size_t>(i)], 55.0f);  // set, not added
      ASSERT_EQ(onset[static_cast<size_t>(i)], 1.0f) << i;
      beats.push_back(i);
    }
  }
  ASSERT_GE(beats.size(), 55u);
  for (size_t b = 1; b < beats.size(); ++b) {
    int const gap = beats[b] - beats[b - 1];
    EXPECT_TRUE(gap == 220 || gap == 221) << gap;
  }
}

TEST(MarkBeatsUsingDPTest, SilenceLogsAndMarksNothing) {
  TempDir dir;
  std::string const log = dir.file("log.txt");
  QVLogging::getInstance()->openLogFile(log.c_str());
  std::vector<float> onset(4410, 0.0f), marks(4410, 0.0f);
  markBeatsUsingDP(onset.data(), 4410, 120.0f, marks.data());
  markBeatsUsingDP(onset.data(), 4410, 0.5f, marks.data());  // below 1 BPM: nothing at all
  QVLogging::getInstance()->closeLogFile();
  for (float m : marks) ASSERT_EQ(m, 0.0f);
  std::string const text = readFileText(log);
  EXPECT_NE(text.find("ERROR: totalBeats is 0 !"), std::string::npos);
  EXPECT_EQ(text.find("bpm=0.5"), std::string::npos);
}

TEST(MarkBeatsUsingDPTest, MarksOnlyBetweenTheFirstAndLastSupportedBeat) {
  // Clicks at 120 BPM from 3000 to 9000 over a faint noise floor, with two clicks left out in
  // the middle: the chain runs through the noise before and after the clicks, but only the
  // stretch from the first to the last click is marked, gap included.
  int const n = 13000;
  auto onset = pulses(n, 120.0, 3000.0);
  for (int i = 0; i < n; ++i) {
    auto& v = onset[static_cast<size_t>(i)];
    if (i < 2990 || i > 9010) v = 0.0f;
    v += 0.01f * static_cast<float>((i * 7919) % 13) / 13.0f;
  }
  for (double missing : {3000.0 + 10 * 220.5, 3000.0 + 11 * 220.5}) onset[static_cast<size_t>(std::lround(missing))] = 0.0f;
  std::vector<float> marks(static_cast<size_t>(n), 0.0f);
  markBeatsUsingDP(onset.data(), n, 120.0f, marks.data());
  std::vector<int> beats;
  for (int i = 0; i < n; ++i)
    if (marks[static_cast<size_t>(i)] == 55.0f) beats.push_back(i);
  ASSERT_FALSE(beats.empty());
  EXPECT_EQ(beats.front(), 3000);
  EXPECT_NEAR(beats.back(), 3000 + 27 * 220.5, 1.0);
  EXPECT_EQ(beats.size(), 28u);  // the two missing clicks keep their marks
  // Across the gap the chain may take a noise peak a value or two off the grid.
  for (size_t b = 1; b < beats.size(); ++b) EXPECT_NEAR(beats[b] - beats[b - 1], 220.5, 2.0) << b;
}
