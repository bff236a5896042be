#include "dsp/effects/CEffectAmplitudes.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/dsp/effects/EffectSignals.h"

namespace {

// The gain the effect applies at frame n of a run at a constant tempo: a cosine at
// tempo / 60 x beats Hz.
double expectedGain(int n, double tempo, double beats) {
  return 0.5 + 0.5 * std::cos(n * (2.0 * M_PI / 44100.0) * tempo / 60.0 * beats);
}

TEST(CEffectAmplitudesTest, BeatWawPulsesFourTimesPerBeatOverBlockSizes) {
  for (int block : kBlockSizes) {
    CEffectAmplitudes fx(nullptr, nullptr);
    fx.start();
    Signal s = constantSignal(44100, 1.0f);
    runBlocks(fx, s, block, 120.0f);
    for (int n = 0; n < 44100; n += 7) {
      ASSERT_NEAR(s[2 * n], expectedGain(n, 120.0, 4.0), 1e-5) << "block " << block << " frame " << n;
      ASSERT_EQ(s[2 * n + 1], s[2 * n]);
    }
    // 8 Hz: the gain peaks every 5512.5 frames.
    EXPECT_GT(s[2 * 5512], 0.9999f);
    EXPECT_LT(s[2 * 2756], 1e-4f);
  }
}

TEST(CEffectAmplitudesTest, SpeedKnobPicksTheBeatsAndAutopanSwingsAcross) {
  struct Case {
    int mode, speed;
    double beats;
  };
  for (Case c : {Case{0, 0, 1}, Case{0, 300, 2}, Case{0, 900, 16}, Case{1, 500, 0.25}, Case{1, 1000, 1.0 / 16}}) {
    CEffectAmplitudes fx(nullptr, nullptr);
    fx.setparam(0, c.mode);
    fx.setparam(1, c.speed);
    fx.start();
    Signal s = constantSignal(20000, 1.0f);
    runBlocks(fx, s, 512, 120.0f);
    for (int n = 0; n < 20000; n += 13) {
      double const v = expectedGain(n, 120.0, c.beats);
      ASSERT_NEAR(s[2 * n], v, 1e-5) << c.speed;
      ASSERT_NEAR(s[2 * n + 1], c.mode == 1 ? 1.0 - v : v, 1e-5) << c.speed;
    }
  }
  CEffectAmplitudes fx(nullptr, nullptr);
  fx.setparam(1, 321);
  fx.setparam(0, 2);  // not a mode: nothing changes
  EXPECT_EQ(fx.getparam(1), 321);
  EXPECT_EQ(fx.getparam(0), 0);
}

TEST(CEffectAmplitudesTest, TempoZeroMeans120) {
  CEffectAmplitudes a(nullptr, nullptr), b(nullptr, nullptr);
  Signal x = constantSignal(4000, 1.0f), y = x;
  runBlocks(a, x, 512, 0.0f);
  runBlocks(b, y, 512, 120.0f);
  EXPECT_EQ(x, y);
}

// A tempo change between blocks keeps the wave going from where it was: the step from the
// last frame of one block to the first of the next is no larger than one frame's movement.
TEST(CEffectAmplitudesTest, TempoChangeCarriesThePhaseOver) {
  for (int block : kBlockSizes) {
    CEffectAmplitudes fx(nullptr, nullptr);
    fx.start();
    Signal s = constantSignal(block * 40, 1.0f);
    float tempo = 120.0f;
    float maxStep = 0.0f;
    for (int k = 0; k < 40; ++k) {
      tempo = (k % 2) ? 150.0f : 100.0f;
      fx.process(framesOf(s) + k * block, block, tempo);
      if (k > 0) maxStep = std::max(maxStep, std::fabs(s[2 * (k * block)] - s[2 * (k * block - 1)]));
    }
    // 16 beats per second at most here: about 0.0012 per frame at the steepest.
    EXPECT_LT(maxStep, 2.5e-3f) << block;
  }
}

// After a restart at an unchanged tempo the counter runs from one frame before the block, so
// the wave begins again one frame earlier than on the very first run.
// The speed knob turned on every block, slow to fast and back: the wave changes pace where it
// is, so the gain never moves further in one frame than the fastest wave does.
TEST(CEffectAmplitudesTest, SpeedChangeCarriesThePhaseOver) {
  CEffectAmplitudes fx(nullptr, nullptr);
  fx.start();
  Signal s = constantSignal(20 * 441, 1.0f);
  for (int b = 0; b < 20; ++b) {
    fx.setparam(1, b % 2 == 0 ? 0 : 1000);  // 1 or 16 pulses a beat
    fx.process(framesOf(s) + b * 441, 441, 120.0f);
  }
  double const fastest = 0.5 * 2.0 * M_PI * (120.0 / 60.0 * 16.0) / 44100.0;
  for (size_t j = 2; j < s.size(); j += 2) ASSERT_LE(std::fabs(s[j] - s[j - 2]), fastest * 1.01) << j / 2;
}

TEST(CEffectAmplitudesTest, RestartBeginsTheWaveAgain) {
  CEffectAmplitudes fx(nullptr, nullptr);
  Signal first = constantSignal(3000, 1.0f);
  playThenSwitchOffAndOn(fx, first);
  Signal again = constantSignal(3000, 1.0f);
  runBlocks(fx, again, 512, 120.0f, Drive::DryWet);
  // Past the fade-in, the wave is where a fresh start puts it.
  for (int n = 512; n < 3000; n += 11) ASSERT_NEAR(again[2 * n], expectedGain(n - 1, 120.0, 4.0), 1e-5) << n;
}

}  // namespace
