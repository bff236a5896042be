#include "dsp/live/CEqualizerToneFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

// The level change, in dB, a steady sine at `hz` takes through a freshly started filter, read
// after the band gains have glided in and the crossovers settled.
double gainDb(double hz, int cutDb) {
  CEqualizerToneFilter filter;
  filter.start(cutDb);
  int const frames = 8820;
  std::vector<float> block(2 * frames);
  for (int k = 0; k < frames; ++k)
    block[2 * k] = block[2 * k + 1] = 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * k / 44100.0));
  std::vector<float> const input = block;
  filter.process(block.data(), frames);
  double in = 0.0, out = 0.0;
  for (int k = frames / 2; k < frames; ++k) {
    for (int c = 0; c < 2; ++c) {
      in += input[2 * k + c] * input[2 * k + c];
      out += block[2 * k + c] * block[2 * k + c];
    }
  }
  return 10.0 * std::log10(out / in);
}

TEST(CEqualizerToneFilterTest, CutsHumAndHissAndLeavesTheTimecodeCarrier) {
  // The simple decoder's carrier is 1575 Hz at normal speed, between half and one and a half
  // times that when the record is slowed or pushed.
  struct Case {
    double hz;
    int cutDb;
    double expectedDb;
    double toleranceDb;
  } const cases[] = {
      {50.0, -16, -16.0, 1.0},  // mains hum
      {16000.0, -16, -16.0, 1.0},  // hiss
      {1575.0, -16, 0.0, 1.0},
      {1000.0, -16, 0.0, 2.0},
      {2362.5, -16, 0.0, 2.0},
      {50.0, -6, -6.0, 1.0},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.hz);
    SCOPED_TRACE(c.cutDb);
    EXPECT_NEAR(gainDb(c.hz, c.cutDb), c.expectedDb, c.toleranceDb);
  }
}

}  // namespace
