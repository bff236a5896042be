#include "dsp/SincStreamResampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

double peak(std::vector<float> const& v) {
  double p = 0.0;
  for (float x : v) p = std::max(p, double(std::fabs(x)));
  return p;
}

TEST(SincStreamResamplerTest, RefusedRatioOrNoConfigurationWritesSilence) {
  std::vector<float> in(256, 0.5f), out(128, 1.0f);
  SincStreamResampler never;  // one channel until configured
  never.process(in.data(), 128, out.data(), 128);
  EXPECT_EQ(peak(out), 0.0);
  SincStreamResampler refused;
  for (double ratio : {0.0, -1.0, 1e6}) {
    EXPECT_FALSE(refused.configure(ratio, 2, 128, 128, SincStreamResampler::Quality::Fastest)) << ratio;
    EXPECT_FALSE(refused.isConfigured());
    out.assign(256, 1.0f);
    refused.process(in.data(), 128, out.data(), 128);
    EXPECT_EQ(peak(out), 0.0) << ratio;
  }
}

// After a reset nothing of the earlier stream comes out: silence in gives silence out, and a
// new stream starts from the primed queue rather than from the old one's tail.
TEST(SincStreamResamplerTest, ResetForgetsTheStream) {
  SincStreamResampler r;
  ASSERT_TRUE(r.configure(48000.0 / 44100.0, 2, 470, 512, SincStreamResampler::Quality::Medium));
  std::vector<float> loud(2 * 470), silent(2 * 470, 0.0f), out(2 * 512);
  for (size_t i = 0; i < loud.size(); ++i) loud[i] = (i / 2) % 2 ? 0.9f : -0.9f;
  r.process(loud.data(), 470, out.data(), 512);
  EXPECT_GT(peak(out), 0.1) << "the loud block comes through";
  r.reset();
  r.process(silent.data(), 470, out.data(), 512);
  EXPECT_EQ(peak(out), 0.0);
}

// Whatever the split of a stream into blocks, the blocks join into the same stream.
TEST(SincStreamResamplerTest, BlockSplitDoesNotChangeTheStream) {
  constexpr int kFrames = 44100;
  std::vector<float> in(kFrames);
  for (int i = 0; i < kFrames; ++i) in[i] = float(0.5 * std::sin(2 * M_PI * 3000.0 * i / 44100.0));
  auto run = [&](int block) {
    SincStreamResampler r;
    r.configure(48000.0 / 44100.0, 1, 4096, 4500, SincStreamResampler::Quality::Medium);
    std::vector<float> out;
    long long remainder = 0;
    for (int done = 0; done + block <= kFrames; done += block) {
      // The integer clock a caller keeps: 48000 output frames per 44100 input frames.
      long long const outFrames = (remainder + block * 48000LL) / 44100;
      remainder = (remainder + block * 48000LL) % 44100;
      std::vector<float> piece(static_cast<size_t>(outFrames));
      r.process(&in[done], block, piece.data(), static_cast<int>(outFrames));
      out.insert(out.end(), piece.begin(), piece.end());
    }
    return out;
  };
  std::vector<float> whole = run(4096), small = run(63);
  size_t const n = std::min(whole.size(), small.size());
  ASSERT_GT(n, 40000u);
  double worst = 0.0;
  for (size_t i = 0; i < n; ++i) worst = std::max(worst, double(std::fabs(whole[i] - small[i])));
  EXPECT_LT(worst, 1e-5);
}

// A long exact silence rests the converter: zeros come out, and the first sound after it comes
// out exactly as from a converter started afresh, with as many frames per block as asked.
TEST(SincStreamResamplerTest, RestsThroughSilenceAndResumesAsAFreshStream) {
  constexpr int kIn = 147, kOut = 160;  // 44100 to 48000 Hz, a whole number of frames a block
  auto configured = [] {
    auto r = std::make_unique<SincStreamResampler>();
    r->configure(48000.0 / 44100.0, 2, kIn, kOut, SincStreamResampler::Quality::Medium);
    return r;
  };
  std::vector<float> loud(2 * kIn), silent(2 * kIn, 0.0f), out(2 * kOut);
  auto toneBlock = [&](int block) {
    for (int i = 0; i < kIn; ++i)
      loud[2 * i] = loud[2 * i + 1] = float(0.5 * std::sin(2 * M_PI * 1000.0 * (block * kIn + i) / 44100.0));
    return loud.data();
  };
  auto rested = configured();
  for (int b = 0; b < 20; ++b) rested->process(toneBlock(b), kIn, out.data(), kOut);
  for (int b = 0; b < 300; ++b) {  // one second
    out.assign(out.size(), 1.0f);
    rested->process(silent.data(), kIn, out.data(), kOut);
    if (b > 20) {
      ASSERT_EQ(peak(out), 0.0) << b;
    }
  }
  auto fresh = configured();
  std::vector<float> other(2 * kOut);
  for (int b = 0; b < 40; ++b) {
    float const* in = toneBlock(b);
    rested->process(in, kIn, out.data(), kOut);
    fresh->process(in, kIn, other.data(), kOut);
    ASSERT_EQ(out, other) << b;
  }
  EXPECT_GT(peak(out), 0.4);
}

}  // namespace
