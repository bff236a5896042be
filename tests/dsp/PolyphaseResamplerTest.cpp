#include "dsp/PolyphaseResampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

struct Rates {
  int in, out;
};

std::vector<float> convert(PolyphaseResampler& r, std::vector<float> const& in, int channels, int pushFrames,
                           int pullFrames) {
  std::vector<float> out, piece(static_cast<size_t>(pullFrames) * channels);
  int const frames = static_cast<int>(in.size()) / channels;
  for (int done = 0; done < frames;) {
    done += r.push(&in[static_cast<size_t>(done) * channels], std::min(pushFrames, frames - done));
    for (int made; (made = r.pull(piece.data(), pullFrames)) > 0;)
      out.insert(out.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(made) * channels);
  }
  return out;
}

PolyphaseResampler configured(Rates rates, int channels, int maxPush) {
  int up = 0, down = 0;
  EXPECT_TRUE(PolyphaseResampler::rationalFor(double(rates.out) / rates.in, up, down));
  PolyphaseResampler r;
  EXPECT_TRUE(r.configure(up, down, channels, maxPush, {0.9, 121.0}));
  return r;
}

TEST(PolyphaseResamplerTest, FindsTheRatioOfTwoWholeRates) {
  struct Case {
    double ratio;
    bool found;
    int up, down;
  } const cases[] = {
      {48000.0 / 44100.0, true, 160, 147}, {44100.0 / 48000.0, true, 147, 160}, {96000.0 / 44100.0, true, 320, 147},
      {2.0, true, 2, 1},                   {1.0, true, 1, 1},                   {48000.0 / 44099.0, false, 0, 0},
      {0.0, false, 0, 0},                  {-2.0, false, 0, 0},                 {1e6, false, 0, 0},
  };
  for (Case const& c : cases) {
    int up = 0, down = 0;
    EXPECT_EQ(PolyphaseResampler::rationalFor(c.ratio, up, down), c.found) << c.ratio;
    if (c.found) {
      EXPECT_EQ(up, c.up) << c.ratio;
      EXPECT_EQ(down, c.down) << c.ratio;
    }
  }
}

// A sweep across the pass band (30 Hz to 85 % of the lower Nyquist frequency) comes out as the
// same sweep sampled at the output rate, half a filter late: within 2e-6 of the sweep's 0.5
// amplitude (-108 dB) at every frame, which takes in the ripple, the images an up-conversion
// leaves and the float rounding (measured: about 3e-7). A tone in the stop band of a
// down-conversion, where nothing may fold back, comes out at least 120 dB down (measured: 133
// dB and more).
TEST(PolyphaseResamplerTest, MatchesTheIdealConversionOfASweepAndStopsWhatWouldAlias) {
  for (Rates const rates : {Rates{44100, 48000}, Rates{48000, 44100}, Rates{48000, 96000}, Rates{96000, 44100}}) {
    SCOPED_TRACE(std::to_string(rates.in) + " to " + std::to_string(rates.out));
    double const nyquist = 0.5 * std::min(rates.in, rates.out);
    int const frames = rates.in;  // one second
    double const f0 = 30.0, f1 = 0.85 * nyquist, growth = std::log(f1 / f0);
    auto sweep = [&](double t) {  // exponential sweep, t in seconds
      return t < 0.0 ? 0.0 : 0.5 * std::sin(2 * M_PI * f0 / growth * (std::exp(growth * t) - 1.0));
    };
    std::vector<float> in(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) in[size_t(i)] = float(sweep(double(i) / rates.in));
    PolyphaseResampler r = configured(rates, 1, 256);
    std::vector<float> const out = convert(r, in, 1, 256, 256);
    double const delay = 0.5 * r.taps() / rates.in;
    // From two filters after the start (whose step is not the sweep's) to the last frame whose
    // filter lies wholly inside the sweep.
    int const first = int(2.0 * r.taps() * rates.out / rates.in);
    int const last = int(double(frames - r.taps()) * rates.out / rates.in);
    ASSERT_GT(int(out.size()), last);
    double worst = 0.0;
    for (int n = first; n < last; ++n)
      worst = std::max(worst, std::fabs(out[size_t(n)] - sweep(double(n) / rates.out - delay)));
    EXPECT_LT(worst, 2e-6);

    if (rates.in <= rates.out) continue;
    double const stopTone = 0.5 * (0.5 * rates.in + nyquist);  // halfway up the stop band
    for (int i = 0; i < frames; ++i) in[size_t(i)] = float(0.5 * std::sin(2 * M_PI * stopTone * i / rates.in));
    r.reset();
    std::vector<float> const folded = convert(r, in, 1, 256, 256);
    double energy = 0.0;
    for (int n = first; n < last; ++n) energy += double(folded[size_t(n)]) * folded[size_t(n)];
    double const level = 10.0 * std::log10(energy / (last - first) / 0.125 + 1e-30);  // dB under the tone
    EXPECT_LT(level, -120.0) << "a " << stopTone << " Hz tone";
  }
}

// The stream does not depend on how it is pushed and pulled: a full output side (pulls of a few
// frames) keeps the input for later instead of losing it, and the channels stay apart.
TEST(PolyphaseResamplerTest, PiecesAndChannelsDoNotChangeTheStream) {
  constexpr int kFrames = 20000;
  std::vector<float> in(2 * kFrames);
  for (int i = 0; i < kFrames; ++i) {
    in[2 * size_t(i)] = float(0.5 * std::sin(0.05 * i));
    in[2 * size_t(i) + 1] = float(0.3 * std::sin(0.31 * i + 1.0));
  }
  PolyphaseResampler whole = configured({44100, 48000}, 2, 4096), pieces = configured({44100, 48000}, 2, 4096);
  std::vector<float> const a = convert(whole, in, 2, 4096, 8192);
  std::vector<float> const b = convert(pieces, in, 2, 63, 7);
  ASSERT_EQ(a.size(), b.size());
  EXPECT_EQ(a, b);
  std::vector<float> right(kFrames);
  for (int i = 0; i < kFrames; ++i) right[size_t(i)] = in[2 * size_t(i) + 1];
  PolyphaseResampler alone = configured({44100, 48000}, 1, 4096);
  std::vector<float> const c = convert(alone, right, 1, 4096, 8192);
  ASSERT_EQ(c.size() * 2, a.size());
  for (size_t n = 0; n < c.size(); ++n) ASSERT_EQ(c[n], a[2 * n + 1]) << n;
}

}  // namespace
