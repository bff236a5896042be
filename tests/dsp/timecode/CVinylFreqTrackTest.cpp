/*
 * Checks the speed tracker, an arctangent approximation, a shelf filter and a half-band decimator
 * against signals whose answer is known in advance. For the tracker, a stereo carrier at a chosen,
 * possibly fractional, bin goes in as one buffer, and the speeds, levels and spreads reported per
 * hop are compared with bin times frequency scaler. Each case builds its own tracker, so no
 * history passes between cases. The two filters are judged on the later part of their output, once
 * the start-up transient has died away.
 */
#include "dsp/timecode/CVinylFreqTrack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "dsp/timecode/CBJShelfEQ.h"
#include "dsp/timecode/CHalfBandDecimatorStereo.h"
#include "dsp/timecode/CMyArcTanApprox.h"

namespace {

struct Hops {
  std::vector<double> speeds, levels;
  std::vector<long> spreads;
};

// A complex carrier (left cos, right sin) at `bin` of 256 points, played for n samples.
Hops track(CVinylFreqTrack& tracker, double bin, long n, double amplitude = 0.5) {
  std::vector<float> left(n), right(n);
  for (long i = 0; i < n; ++i) {
    double phase = 2.0 * std::numbers::pi * bin * i / 256.0;
    left[i] = float(amplitude * std::cos(phase));
    // A negative bin leaves the cosine unchanged and flips the sine, which is how a test asks for
    // reverse play.
    right[i] = float(amplitude * std::sin(phase));
  }
  Hops h;
  // One entry per 32 samples plus a spare: 4096 samples give 128 hops and room for 129. The
  // tracker must therefore run with a hop of 32; a hop of 16 would report 256.
  h.speeds.resize(n / 32 + 1);
  h.levels.resize(n / 32 + 1);
  h.spreads.resize(n / 32 + 1);
  long count = 0;
  tracker.ProcessFloatBuffer(left.data(), right.data(), n, h.speeds.data(), h.levels.data(), 44100.0,
                             h.spreads.data(), count);
  // Trimmed to the hops reported, so that back() is the last real result and not padding.
  h.speeds.resize(count);
  h.levels.resize(count);
  h.spreads.resize(count);
  return h;
}

// The same stages, hop, median length, scaler and cutoff as the generation 4 row in MPVT2Test. The
// scaler replaces the 0.125 given to the constructor, with which bin 7 would read 0.875 instead of
// 1.
void setUpGenerationFour(CVinylFreqTrack& tracker) {
  tracker.SetDecimationStagesHopSizeFiltLengUseMedi(0, 32, 3, false);
  tracker.SetFreqScaler(1.0 / 7.0);
  tracker.SetLoShelfGain(0.0001);
  tracker.SetLoShelfCutoff(250.0);
  tracker.SetPowerThreshold(-30.0);
  tracker.SetSensitivity(1.0);
  tracker.ClearState();
}

}  // namespace

TEST(CVinylFreqTrackTest, CarrierAtTheNominalBinGivesUnitSpeedWithItsDirection) {
  for (double direction : {1.0, -1.0}) {
    CVinylFreqTrack tracker(44100.0, 32, 1, true, 0.125);
    setUpGenerationFour(tracker);
    Hops h = track(tracker, 7.0 * direction, 4096);
    ASSERT_EQ(h.speeds.size(), 128u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(h.speeds[i], 0.0) << "warm-up spectrum " << i;
    // Entries 5 to 9 are left unchecked, as the tracker is still settling there.
    for (size_t i = 10; i < h.speeds.size(); ++i) {
      EXPECT_NEAR(h.speeds[i], direction, 1e-3) << i;
      EXPECT_GT(h.levels[i], 0.9);
      EXPECT_EQ(h.spreads[i], 0);
    }
  }
}

TEST(CVinylFreqTrackTest, FractionalBinsAreInterpolated) {
  for (double bin = 4.0; bin <= 12.0; bin += 0.37) {
    CVinylFreqTrack tracker(44100.0, 32, 1, true, 0.125);
    setUpGenerationFour(tracker);
    Hops h = track(tracker, bin, 2048);
    // Speed times 7 gives the bin back. Rounding to whole bins would fail: 4.37 would read as 4,
    // an error of 0.37 against the 0.02 allowed.
    EXPECT_NEAR(h.speeds.back() * 7.0, bin, 0.02) << bin;
  }
}

TEST(CVinylFreqTrackTest, SilenceGivesALowLevelAndNoSpeed) {
  CVinylFreqTrack tracker(44100.0, 32, 1, true, 0.125);
  setUpGenerationFour(tracker);
  Hops h = track(tracker, 7.0, 2048, 0.0);
  // The arctangent maps level into 0 to 1; here it comes to about 0.00245.
  EXPECT_NEAR(h.levels.back(), std::atan(-130.0) / std::numbers::pi + 0.5, 1e-5);
  EXPECT_LT(h.levels.back(), 0.005);
  EXPECT_EQ(h.speeds.back(), 0.0);
}

TEST(CVinylFreqTrackTest, WithoutWarmUpTheFirstSpectraCount) {
  CVinylFreqTrack tracker(44100.0, 32, 1, false, 1.0 / 7.0);
  tracker.SetDecimationStagesHopSizeFiltLengUseMedi(0, 32, 3, false);
  Hops h = track(tracker, 7.0, 384);
  // The scaler comes from the constructor this time. Entry 9 ends 320 samples in, past the first
  // full 256 points.
  EXPECT_NEAR(h.speeds[9], 1.0, 1e-3);
}

TEST(CVinylFreqTrackTest, StageCountsOutsideTheRangeAreIgnored) {
  CVinylFreqTrack tracker(44100.0, 32, 1, true, 0.125);
  tracker.SetDecimationStagesHopSizeFiltLengUseMedi(-1, 8, 3, false);
  tracker.SetDecimationStagesHopSizeFiltLengUseMedi(2, 8, 3, false);
  // A refused stage count discards the whole call: the hop stays 32, not 8.
  EXPECT_EQ(tracker.GetHopSize(), 32);
  EXPECT_EQ(tracker.GetDecimationStages(), 0);
  EXPECT_EQ(tracker.GetLevelMedianLength(), 5);
  tracker.SetDecimationStagesHopSizeFiltLengUseMedi(1, 16, 4, true);
  EXPECT_EQ(tracker.GetHopSize(), 16);
  EXPECT_EQ(tracker.GetDecimationStages(), 1);
  // An even median length is dropped alone, while the stages and hop of the same call are taken.
  EXPECT_EQ(tracker.GetLevelMedianLength(), 5);
  tracker.SetDecimationStagesHopSizeFiltLengUseMedi(1, 16, 3, true);
  EXPECT_EQ(tracker.GetLevelMedianLength(), 3);
}

TEST(CMyArcTanApproxTest, MatchesTheArctangent) {
  CMyArcTanApprox approx;
  for (double x = -50.0; x <= 50.0; x += 0.0137) EXPECT_NEAR(approx.approx_arctan(x), std::atan(x), 1e-6) << x;
}

TEST(CBJShelfEQTest, CutsLowFrequenciesByTheGain) {
  EXPECT_NEAR(CBJShelfEQ::tapWeight(100.0, 44100.0), -0.98585296, 1e-7);
  auto rmsAfter = [](double hz) {
    CBJShelfEQ shelf;
    shelf.setTap(CBJShelfEQ::tapWeight(250.0, 44100.0));
    shelf.setGain(0.0001);
    std::vector<float> x(44100);
    for (size_t i = 0; i < x.size(); ++i) x[i] = float(std::sin(2.0 * std::numbers::pi * hz * i / 44100.0));
    shelf.process(x.data(), long(x.size()));
    double sum = 0.0;
    for (size_t i = 22050; i < x.size(); ++i) sum += double(x[i]) * x[i];
    // Root mean square times the square root of 2 is a sine's amplitude, so an untouched tone
    // gives 1. The first half second is skipped.
    return std::sqrt(sum / 22050.0) * std::sqrt(2.0);
  };
  EXPECT_LT(rmsAfter(5.0), 0.03);
  CBJShelfEQ shelf;
  shelf.setGain(0.0001);
  std::vector<float> dc(44100, 1.0f);
  shelf.process(dc.data(), long(dc.size()));
  EXPECT_NEAR(dc.back(), 0.0001, 1e-5);
  EXPECT_NEAR(rmsAfter(5000.0), 1.0, 0.01);
}

TEST(CHalfBandDecimatorStereoTest, HalvesTheRatePassingLowAndStoppingHighTones) {
  auto peakAfter = [](double fractionOfRate) {
    CHalfBandDecimatorStereo d;
    d.setStages(1);
    std::vector<float> l(8192), r(8192);
    for (size_t i = 0; i < l.size(); ++i) l[i] = r[i] = float(std::sin(2.0 * std::numbers::pi * fractionOfRate * i));
    long n = d.process(l.data(), r.data(), long(l.size()));
    // An EXPECT is needed here, because an ASSERT cannot be used in a lambda that returns a value.
    EXPECT_EQ(n, 4096);
    float peak = 0.0f;
    for (long i = 2048; i < n; ++i) peak = std::max(peak, std::fabs(l[i]));
    return peak;
  };
  EXPECT_NEAR(peakAfter(0.02), 1.0, 0.01);
  // Both high tones lie above a quarter of the input rate, the new Nyquist limit. Unfiltered, 0.45
  // would fold down to 0.1 of the halved rate.
  EXPECT_LT(peakAfter(0.45), 0.02);
  EXPECT_LT(peakAfter(0.40), 0.02);
}
