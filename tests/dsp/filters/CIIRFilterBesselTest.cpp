#include "dsp/filters/CIIRFilterBessel.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/dsp/filters/FrequencyResponse.h"

namespace {

// Left-channel impulse response; the right channel gets a scaled impulse to show the two
// channels keep apart.
std::vector<float> besselImpulseResponse(int band, std::vector<float>* right = nullptr) {
  int const frames = 16384;
  std::vector<float> in(2 * frames, 0.0f), out(2 * frames, 0.0f);
  in[0] = 1.0f;
  in[1] = 0.5f;
  CIIRFilterBessel f(band);
  f.process(in.data(), out.data(), 2 * frames);
  std::vector<float> left(frames);
  if (right) right->resize(frames);
  for (int i = 0; i < frames; ++i) {
    left[i] = out[2 * i];
    if (right) (*right)[i] = out[2 * i + 1];
  }
  return left;
}

TEST(CIIRFilterBesselTest, BandEdges) {
  std::vector<float> const low = besselImpulseResponse(0), mid = besselImpulseResponse(1), high = besselImpulseResponse(2);
  auto at = [](std::vector<float> const& h) { return [&h](double hz) { return magnitudeDb(h, hz); }; };
  EXPECT_NEAR(magnitudeDb(low, 20.0), 0.0, 0.05);
  EXPECT_NEAR(magnitudeDb(high, 20000.0), 0.0, 0.3);
  EXPECT_LT(magnitudeDb(low, 8000.0), -60.0);
  EXPECT_LT(magnitudeDb(high, 340.0), -50.0);
  struct Case {
    std::vector<float> const* h;
    double lo, hi, hz;
  };
  // -3 dB points of the design's transfer function, evaluated in double precision.
  for (Case c : {Case{&low, 100, 2000, 339.47}, Case{&mid, 100, 1000, 340.49}, Case{&mid, 2000, 15000, 7990.73},
                 Case{&high, 2000, 15000, 8010.01}}) {
    EXPECT_NEAR(crossingHz(at(*c.h), -3.0, c.lo, c.hi), c.hz, 0.5);
  }
}

TEST(CIIRFilterBesselTest, ChannelsAndBlocksAreIndependent) {
  std::vector<float> right;
  std::vector<float> const left = besselImpulseResponse(1, &right);
  for (size_t i = 0; i < 200; ++i) ASSERT_NEAR(right[i], 0.5f * left[i], 1e-6f) << i;

  // In place and in two pieces gives what one call into another buffer gives.
  std::vector<float> in(2 * 1000);
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<float>(std::sin(0.05 * static_cast<double>(i)));
  std::vector<float> whole(in.size()), pieces = in;
  CIIRFilterBessel a(2), b(2);
  a.process(in.data(), whole.data(), 2000);
  b.process(pieces.data(), pieces.data(), 600);
  b.process(pieces.data() + 600, pieces.data() + 600, 1400);
  EXPECT_EQ(whole, pieces);
}

}  // namespace
