/*
 * Measures each band of CIIRFilterLR through its impulse response, then checks how a band recovers
 * from bad input. A helper feeds one band a unit impulse and returns the left output, whose level
 * magnitudeDb reads at single frequencies. The recovery test keeps one filter object across a
 * non-finite burst and a clean block, both processed in place, so that state left behind would
 * show.
 */
#include "dsp/filters/CIIRFilterLR.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tests/dsp/filters/FrequencyResponse.h"

namespace {

std::vector<float> lrImpulseResponse(int band) {
  int const frames = 8192;
  std::vector<float> in(2 * frames, 0.0f), out(2 * frames, 0.0f);
  in[0] = 1.0f;
  CIIRFilterLR f(band);
  // The count is in samples over both channels: 8192 frames are passed as 16384.
  f.process(in.data(), out.data(), 2 * frames);
  std::vector<float> left(frames);
  for (int i = 0; i < frames; ++i) left[i] = out[2 * i];
  return left;
}

// Linkwitz-Riley halves meet at -6.02 dB and fall 48 dB an octave beyond.
TEST(CIIRFilterLRTest, BandsMeetAtMinus6DbOnTheCrossovers) {
  double const lowMid = CIIRFilterLR::kLowMidHz, midHigh = CIIRFilterLR::kMidHighHz;
  struct Case {
    int band;
    double hz, dB, tolerance;
  };
  // One octave past a crossover the expected level is 1 / (1 + 2^8) = 1/257, or -48.2 dB. The mid
  // band's flat point is the geometric mean of the crossovers, equally many octaves from both.
  Case const cases[] = {
      {CIIRFilterLR::kLow, lowMid, -6.02, 0.05},        {CIIRFilterLR::kMid, lowMid, -6.02, 0.05},
      {CIIRFilterLR::kMid, midHigh, -6.02, 0.05},       {CIIRFilterLR::kHigh, midHigh, -6.02, 0.05},
      {CIIRFilterLR::kLow, 50.0, 0.0, 0.01},            {CIIRFilterLR::kMid, std::sqrt(lowMid * midHigh), 0.0, 0.01},
      {CIIRFilterLR::kHigh, 16000.0, 0.0, 0.01},        {CIIRFilterLR::kLow, 2 * lowMid, -48.2, 1.0},
      {CIIRFilterLR::kMid, lowMid / 2, -48.2, 1.0},     {CIIRFilterLR::kHigh, midHigh / 2, -48.2, 1.5},
  };
  std::vector<float> const ir[3] = {lrImpulseResponse(0), lrImpulseResponse(1), lrImpulseResponse(2)};
  for (Case const& c : cases) EXPECT_NEAR(magnitudeDb(ir[c.band], c.hz), c.dB, c.tolerance) << c.band << " at " << c.hz;
}

TEST(CIIRFilterLRTest, ANonFiniteBurstIsForgottenAndChannelsKeepApart) {
  for (int band : {0, 1, 2}) {
    SCOPED_TRACE(band);
    CIIRFilterLR f(band);
    std::vector<float> burst(2 * 64, std::numeric_limits<float>::quiet_NaN());
    for (size_t i = 1; i < burst.size(); i += 2) burst[i] = std::numeric_limits<float>::infinity();
    f.process(burst.data(), burst.data(), static_cast<int>(burst.size()));
    // Clean audio on the left, silence on the right: the left is filtered, the right stays silent.
    std::vector<float> clean(2 * 512, 0.0f);
    for (int i = 0; i < 512; ++i) clean[2 * i] = static_cast<float>(std::sin(0.1 * i));
    f.process(clean.data(), clean.data(), static_cast<int>(clean.size()));
    for (float v : clean) ASSERT_TRUE(std::isfinite(v));
    double left = 0.0;
    for (int i = 0; i < 512; ++i) {
      left += std::fabs(clean[2 * i]);
      ASSERT_LT(std::fabs(clean[2 * i + 1]), 1e-20f) << i;
    }
    // Without this check a filter that went mute after the burst would pass.
    EXPECT_GT(left, 0.0);
  }
}

}  // namespace
