#include "dsp/analysis/HalfbandDecimator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

std::vector<float> tone(double hz, int count) {
  std::vector<float> x(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) x[static_cast<size_t>(i)] = static_cast<float>(std::sin(2 * std::numbers::pi * hz * i / 44100));
  return x;
}

// The whole signal through one decimator, `block` samples a call.
std::vector<float> decimate(const std::vector<float>& x, int block) {
  HalfbandDecimator d;
  std::vector<float> out, part(static_cast<size_t>(block) / 2 + 1);
  for (size_t at = 0; at < x.size(); at += static_cast<size_t>(block)) {
    int const n = static_cast<int>(std::min<size_t>(static_cast<size_t>(block), x.size() - at));
    int const got = d.process(x.data() + at, n, part.data());
    out.insert(out.end(), part.begin(), part.begin() + got);
  }
  return out;
}

double peakAfter(const std::vector<float>& v, size_t from) {
  double peak = 0.0;
  for (size_t i = from; i < v.size(); ++i) peak = std::max(peak, std::fabs(static_cast<double>(v[i])));
  return peak;
}

}  // namespace

TEST(HalfbandDecimatorTest, KeepsTheFluxBandsAndRejectsWhatWouldFoldIntoThem) {
  // Up to 8 kHz the level stays within 0.01 dB; from 14.05 kHz on (what would fold back below
  // 8 kHz at 22.05 kHz) it is at least 60 dB down.
  for (double hz : {100.0, 1000.0, 4500.0, 8000.0}) {
    double const db = 20 * std::log10(peakAfter(decimate(tone(hz, 44100), 44100), 100));
    EXPECT_NEAR(db, 0.0, 0.01) << hz;
  }
  for (double hz : {14050.0, 16000.0, 20000.0, 22000.0})
    EXPECT_LT(20 * std::log10(peakAfter(decimate(tone(hz, 44100), 44100), 100)), -60.0) << hz;
  // Output sample m stands on input sample 2 m, 15 samples late: a click at input 1000 peaks at
  // output (1000 + 15) / 2.
  std::vector<float> click(4000, 0.0f);
  click[1000] = 1.0f;
  auto const out = decimate(click, 4000);
  EXPECT_EQ(std::max_element(out.begin(), out.end()) - out.begin(), 507);
}

TEST(HalfbandDecimatorTest, BlocksOfAnySizeGiveOneSignal) {
  auto const x = tone(3000.0, 20000);
  auto const whole = decimate(x, 20000);
  ASSERT_EQ(whole.size(), 10000u);
  for (int block : {1, 7, 100, 4097}) EXPECT_EQ(decimate(x, block), whole) << block;
  // An odd sample waits for its partner; a block larger than allowed is refused.
  HalfbandDecimator d;
  float out[4];
  EXPECT_EQ(d.process(x.data(), 3, out), 1);
  EXPECT_EQ(d.pending(), 1);
  EXPECT_EQ(d.process(x.data() + 3, 1, out), 1);
  EXPECT_EQ(d.pending(), 0);
  std::vector<float> big(HalfbandDecimator::MAX_BLOCK_SAMPLES + 1, 0.0f), room(big.size());
  EXPECT_EQ(d.process(big.data(), static_cast<int>(big.size()), room.data()), 0);
}
