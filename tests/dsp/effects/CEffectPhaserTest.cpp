#include "dsp/effects/CEffectPhaser.h"

#include <gtest/gtest.h>

#include "tests/dsp/effects/EffectSignals.h"

namespace {

Signal numbered(int frames) {
  return stereoSignal(
      frames, [](int i) { return 0.001f * static_cast<float>(i % 997) - 0.5f; },
      [](int i) { return 0.5f - 0.0007f * static_cast<float>(i % 1009); });
}

// The right channel comes out `delay` frames late after a first pass of that many dry frames;
// the left channel is never touched.
TEST(CEffectPhaserTest, RightChannelDelayOverBlockSizes) {
  struct Case {
    int knob, delayMs, delayFrames;
  };
  for (Case c : {Case{1000, 100, 4410}, Case{0, 10, 441}, Case{167, 25, 1102}, Case{2000, 190, 8379}}) {
    for (int block : kBlockSizes) {
      CEffectPhaser fx(nullptr, nullptr);
      fx.setparam(0, c.knob);
      fx.start();
      Signal s = numbered(12000);
      Signal const in = s;
      runBlocks(fx, s, block);
      EXPECT_EQ(fx.delayMs(), c.delayMs);
      for (int n = 0; n < 12000; ++n) {
        ASSERT_EQ(s[2 * n], in[2 * n]) << c.knob << " left " << n;
        float const expected = n < c.delayFrames ? in[2 * n + 1] : in[2 * (n - c.delayFrames) + 1];
        ASSERT_EQ(s[2 * n + 1], expected) << c.knob << " block " << block << " frame " << n;
      }
    }
  }
}

// Switched off and on again, the delay starts a new dry first pass instead of playing what
// it held from before.
TEST(CEffectPhaserTest, RestartDoesNotReplayOldAudio) {
  CEffectPhaser fx(nullptr, nullptr);
  fx.setparam(0, 1000);
  Signal old = numbered(9000);
  playThenSwitchOffAndOn(fx, old);
  Signal later = constantSignal(9000, 0.25f);
  runBlocks(fx, later, 512, 120.0f, Drive::DryWet);
  for (int n = 0; n < 9000; ++n) ASSERT_NEAR(later[2 * n + 1], 0.25f, 1e-7f) << n;
}

TEST(CEffectPhaserTest, StoppedOrUnknownParameterLeavesTheBlock) {
  CEffectPhaser fx(nullptr, nullptr);
  EXPECT_EQ(fx.getparam(0), 167);
  fx.setparam(3, 500);
  EXPECT_EQ(fx.getparam(0), 167);
  EXPECT_EQ(fx.getparam(3), 0);
  Signal s = numbered(6000);
  Signal const in = s;
  runBlocks(fx, s, 512);  // never started
  EXPECT_EQ(s, in);
}

}  // namespace
