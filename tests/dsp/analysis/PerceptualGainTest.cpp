/*
 * Checks a loudness meter that turns samples into a gain in dB. Samples in 16-bit scale go in as
 * blocks, are cut into windows of 50 ms and counted by loudness in a histogram. Reading the title
 * gain evaluates that histogram and starts the next title, while the album histogram keeps
 * collecting. Two special values stand for too little input and for silence. The tests use
 * generated signals, hand-made histograms and a file of reference gains.
 */
#include "common/NumberText.h"
#include "dsp/analysis/PerceptualGain.h"
#include "tests/support/LoudnessSignals.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace ls = loudness_signals;

namespace {

std::vector<uint32_t> histogramOf(const PerceptualGain& g) { return g.titleHistogram(); }

// Feeds mono samples in blocks of `blockFrames` (0: one call).
void feedGain(PerceptualGain& g, const std::vector<float>& x, size_t blockFrames) {
  // 0 becomes one block of the whole length. For empty input the step stays 0, but then the loop
  // does not run at all.
  if (blockFrames == 0) blockFrames = x.size();
  for (size_t i = 0; i < x.size(); i += blockFrames) {
    unsigned long n = static_cast<unsigned long>(std::min(blockFrames, x.size() - i));
    // A failed ASSERT leaves just this helper, not the calling test, which goes on with what was
    // fed so far.
    ASSERT_EQ(1, g.AnalyzeSamples(&x[i], nullptr, n, 1));
  }
}

float gainOf(const std::vector<float>& x, size_t blockFrames = 4096) {
  auto g = std::make_unique<PerceptualGain>();
  EXPECT_EQ(1, g->InitGainAnalysis(44100));
  feedGain(*g, x, blockFrames);
  return g->GetTitleGain();
}

TEST(PerceptualGainTest, GainOfShortSilentAndEmptyInput) {
  struct Case {
    const char* what;
    std::vector<float> samples;
    float expected;
  };
  const Case cases[] = {
      {"nothing fed", {}, PerceptualGain::GAIN_NOT_ENOUGH_SAMPLES},
      {"one sample short of a window", ls::quantised(ls::noise(-10, 2204.0 / 44100, 9)),
       PerceptualGain::GAIN_NOT_ENOUGH_SAMPLES},
      // Silence has no loudness: never the +64.82 dB of the histogram's floor entry.
      {"digital silence", std::vector<float>(44100 * 3, 0.0f), PerceptualGain::GAIN_SILENCE},
      {"a single silent window", std::vector<float>(2205, 0.0f), PerceptualGain::GAIN_SILENCE},
      {"dither of one 16-bit step", ls::quantised(ls::noise(-90, 3.0, 4)), PerceptualGain::GAIN_SILENCE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(c.expected, gainOf(c.samples), 0.05);
  }
  EXPECT_FALSE(PerceptualGain::isMeasuredGain(PerceptualGain::GAIN_NOT_ENOUGH_SAMPLES));
  EXPECT_FALSE(PerceptualGain::isMeasuredGain(PerceptualGain::GAIN_SILENCE));
  // 64.82 is what histogram entry 0 yields, the largest gain the histogram can give, so it must
  // stay distinct from both special values.
  EXPECT_TRUE(PerceptualGain::isMeasuredGain(64.82f));
  // Quiet is not silent: a tone at -70 dBFS (about 9 dB above the floor entry once filtered) is
  // measured, 50 dB above the same tone at -20.
  EXPECT_NEAR(gainOf(ls::quantised(ls::sine(1000, -70, 3.0))), gainOf(ls::quantised(ls::sine(1000, -20, 3.0))) + 50.0,
              0.1);
}

TEST(PerceptualGainTest, OneWindowIsEnoughToMeasure) {
  std::vector<float> x = ls::quantised(ls::sine(1000, -20, 2205.0 / 44100));
  EXPECT_TRUE(PerceptualGain::isMeasuredGain(gainOf(x)));
}

TEST(PerceptualGainTest, BlockSizeDoesNotChangeTheHistogram) {
  std::vector<float> x = ls::quantised(ls::musicMix(-12, 3.0, 11));
  PerceptualGain whole;
  feedGain(whole, x, 0);
  // Whole histograms are compared because the gain depends on a single boundary entry and could
  // agree by chance.
  std::vector<uint32_t> expected = histogramOf(whole);
  // A block of 1 spreads a window over 2205 calls, 4096 ends inside a window and 44100 holds 20
  // windows, so filter memory and the window in progress must carry over between calls.
  for (size_t block : {1u, 7u, 10u, 11u, 2205u, 4096u, 44100u}) {
    SCOPED_TRACE(block);
    auto g = std::make_unique<PerceptualGain>();
    feedGain(*g, x, block);
    EXPECT_EQ(expected, histogramOf(*g));
  }
}

TEST(PerceptualGainTest, MonoEqualsIdenticalStereo) {
  std::vector<float> x = ls::quantised(ls::musicMix(-8, 3.0, 12));
  PerceptualGain mono, stereo;
  feedGain(mono, x, 1000);
  for (size_t i = 0; i < x.size(); i += 1000) {
    unsigned long n = static_cast<unsigned long>(std::min<size_t>(1000, x.size() - i));
    // Two equal channels must count as their mean; adding their energies would read 3 dB louder
    // than mono.
    ASSERT_EQ(1, stereo.AnalyzeSamples(&x[i], &x[i], n, 2));
  }
  EXPECT_EQ(histogramOf(mono), histogramOf(stereo));
  EXPECT_FLOAT_EQ(mono.GetTitleGain(), stereo.GetTitleGain());
}

TEST(PerceptualGainTest, QuieterByTheSameAmountGainsThatAmount) {
  for (double hz : {100.0, 1000.0, 5000.0}) {
    SCOPED_TRACE(hz);
    float loud = gainOf(ls::quantised(ls::sine(hz, -6, 3.0)));
    float quiet = gainOf(ls::quantised(ls::sine(hz, -18, 3.0)));
    // Both tones pass the same filters, so the response at this frequency cancels and -6 against
    // -18 leaves 12 dB. The gain rises as the signal falls.
    EXPECT_NEAR(12.0, quiet - loud, 0.02);
  }
}

TEST(PerceptualGainTest, RatesSelectTheirCoefficientsAndWindow) {
  const struct {
    long rate;
    int index;
    // The window is 50 ms rounded up to whole samples: 22050 gives 1102.5 and so 1103, 11025 gives
    // 551.25 and so 552.
    int window;
  } rates[] = {{48000, 0, 2400}, {44100, 1, 2205}, {32000, 2, 1600}, {24000, 3, 1200}, {22050, 4, 1103},
               {16000, 5, 800},  {12000, 6, 600},  {11025, 7, 552},  {8000, 8, 400}};
  auto g = std::make_unique<PerceptualGain>();
  for (const auto& r : rates) {
    SCOPED_TRACE(r.rate);
    // One meter serves all the rates in turn, so starting again must drop the filter memory and
    // windows of the rate before.
    ASSERT_EQ(1, g->InitGainAnalysis(r.rate));
    EXPECT_EQ(r.index, g->rateIndex());
    EXPECT_EQ(r.window, g->windowSamples());
    // Every rate's filters are stable and hear a 1 kHz tone at a quarter of full scale about
    // alike; the low rates' filters follow the loudness curve less closely.
    std::vector<float> x(r.rate * 2);
    for (size_t i = 0; i < x.size(); ++i)
      x[i] = static_cast<float>(0.25 * 32767 * std::sin(2 * std::numbers::pi * 1000.0 * i / r.rate));
    ASSERT_EQ(1, g->AnalyzeSamples(x.data(), nullptr, x.size(), 1));
    EXPECT_NEAR(-1.5, g->GetTitleGain(), 1.0);
  }
}

TEST(PerceptualGainTest, RefusedInputChangesNothing) {
  auto g = std::make_unique<PerceptualGain>();
  // A new meter starts at 44100, so with 48000 a refused call that fell back to the default would
  // show in the index and the window length below.
  ASSERT_EQ(1, g->InitGainAnalysis(48000));
  std::vector<float> x = ls::quantised(ls::noise(-10, 1.0, 13));
  feedGain(*g, x, 4096);
  std::vector<uint32_t> before = histogramOf(*g);

  EXPECT_EQ(0, g->InitGainAnalysis(44000));
  EXPECT_EQ(0, g->ResetSampleFrequency(96000));
  EXPECT_EQ(0, g->AnalyzeSamples(x.data(), x.data(), 4096, 3));
  EXPECT_EQ(0, g->AnalyzeSamples(x.data(), nullptr, 4096, 2));
  // Zero samples count as success, not as a refusal, and must leave the histogram alone too.
  EXPECT_EQ(1, g->AnalyzeSamples(x.data(), nullptr, 0, 1));
  EXPECT_EQ(0, g->rateIndex());
  EXPECT_EQ(2400, g->windowSamples());
  EXPECT_EQ(before, histogramOf(*g));
}

TEST(PerceptualGainTest, EachTitleStartsFreshAndTheAlbumCollectsThemAll) {
  std::vector<float> x = ls::quantised(ls::musicMix(-10, 2.0, 14));
  auto g = std::make_unique<PerceptualGain>();
  feedGain(*g, x, 3000);
  float first = g->GetTitleGain();
  // Reading the gain has closed the first title, so none of its filter memory or windows may reach
  // this second pass.
  feedGain(*g, x, 3000);
  EXPECT_FLOAT_EQ(first, g->GetTitleGain());
  uint64_t albumWindows = 0;
  for (int i = 0; i < PerceptualGain::HISTOGRAM_ENTRIES; ++i) albumWindows += g->albumHistogram()[i];
  // Two seconds at 44100 make 88200 / 2205 = 40 windows per title, 80 in the album.
  EXPECT_EQ(2 * (x.size() / 2205), albumWindows);
  // Doubling each count keeps the boundary where it was: the loudest 2 of 40 become the loudest 4
  // of 80.
  EXPECT_FLOAT_EQ(first, PerceptualGain::analyzeResult(g->albumHistogram(), PerceptualGain::HISTOGRAM_ENTRIES));
}

TEST(PerceptualGainTest, ResultIsTheLoudestFivePercentBoundary) {
  struct Case {
    // An entry is a level in hundredths of a dB and the gain is 64.82 - entry / 100, so entry 6000
    // gives 4.82.
    std::vector<std::pair<int, uint32_t>> counts;  // entry, count
    unsigned long length;
    float expected;
  };
  const Case cases[] = {
      // 100 windows: the top 5 end exactly at entry 6000.
      {{{5000, 95}, {6000, 5}}, 12000, 64.82f - 60.0f},
      // Only 4 above: the fifth loudest is at 5000.
      {{{5000, 96}, {6000, 4}}, 12000, 64.82f - 50.0f},
      // 21 windows: ceil(1.05) = 2 loudest, so one lone loud window is not enough.
      {{{3000, 20}, {9000, 1}}, 12000, 64.82f - 30.0f},
      {{{11999, 1}}, 12000, 64.82f - 119.99f},
      {{}, 12000, PerceptualGain::GAIN_NOT_ENOUGH_SAMPLES},
      {{{10, 5}}, 0, PerceptualGain::GAIN_NOT_ENOUGH_SAMPLES},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> h(12000, 0);
    for (auto [entry, count] : c.counts) h[entry] = count;
    EXPECT_NEAR(c.expected, PerceptualGain::analyzeResult(h.data(), c.length), 1e-4);
  }
}

// The reference gains were measured by an independent ReplayGain tool on the same 16-bit
// samples (bench/replaygain_reference.sh).
TEST(PerceptualGainTest, AgreesWithTheReferenceToolOnGeneratedSignals) {
  std::ifstream in(testpaths::dataDir() + "/loudness/replaygain_reference.txt");
  ASSERT_TRUE(in.good());
  std::vector<ls::Signal> signals = ls::referenceSignals();
  int compared = 0;
  std::string line;
  while (std::getline(in, line)) {
    // A data line is a signal name, one blank and its gain; empty lines and those starting with #
    // are skipped.
    if (line.empty() || line[0] == '#') continue;
    size_t blank = line.find(' ');
    ASSERT_NE(std::string::npos, blank) << line;
    std::string name = line.substr(0, blank);
    double reference = 0;
    ASSERT_TRUE(numtext::toDouble(line.substr(blank + 1), reference)) << line;
    auto it = std::find_if(signals.begin(), signals.end(), [&](const ls::Signal& s) { return s.name == name; });
    ASSERT_NE(signals.end(), it) << name;
    EXPECT_NEAR(reference, gainOf(it->samples), 0.05) << name;
    ++compared;
  }
  // Without this, a file holding nothing but comment lines would pass with no signal compared.
  EXPECT_GE(compared, 8);
}

}  // namespace
