#include "dsp/effects/CEffectReverbs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/dsp/effects/EffectSignals.h"

namespace {

TEST(CEffectReverbsTest, TempoSyncedPresetTapTable) {
  struct Case {
    float sourceBpm;  // 0: no source
    int knob1, knob2;
    int ms;
    float feedback;
  };
  for (Case c : {Case{128, 500, 500, 469, 0.60f}, Case{128, 200, 0, 234, 0.30f}, Case{128, 900, 1000, 938, 0.90f},
                 Case{0, 500, 500, 500, 0.60f}, Case{40, 500, 500, 1000, 0.60f}}) {
    TempoSource source(c.sourceBpm);
    CEffectReverbs fx(nullptr, c.sourceBpm > 0 ? &source : nullptr);
    fx.setparam(1, c.knob1);
    fx.setparam(2, c.knob2);
    fx.setparam(0, 1);
    applyPendingSettings(fx);
    ASSERT_EQ(fx.tapCount(), 1);
    EXPECT_EQ(fx.tapFrames(0), c.ms * 44100 / 1000) << c.sourceBpm << " " << c.knob1;
    EXPECT_FLOAT_EQ(fx.tapGain(0), 0.7f);
    EXPECT_FLOAT_EQ(fx.feedback(), c.feedback);
  }
}

TEST(CEffectReverbsTest, FixedPresetHasThreeTapsFromKnobOne) {
  CEffectReverbs fx(nullptr, nullptr);  // preset 0, knobs 500
  ASSERT_EQ(fx.tapCount(), 3);
  int const ms[] = {90, 120, 148};
  float const gain[] = {0.6f, 0.4f, 0.2f};
  for (int t = 0; t < 3; ++t) {
    EXPECT_EQ(fx.tapFrames(t), ms[t] * 44100 / 1000);
    EXPECT_FLOAT_EQ(fx.tapGain(t), gain[t]);
  }
  EXPECT_FLOAT_EQ(fx.feedback(), 0.45f);
  EXPECT_EQ(fx.getparam(1), 500);
  EXPECT_EQ(fx.getparam(0), 0);
}

TEST(CEffectReverbsTest, SetEffectParamsLimits) {
  CEffectReverbs fx(nullptr, nullptr);
  CEffectReverbs::TEcho taps[11] = {{0, 50}, {2500, 50}, {1, 50}};
  EXPECT_FALSE(fx.SetEffectParams(100, 0, 100, 0, 11, taps));
  EXPECT_EQ(fx.tapCount(), 3);  // unchanged
  EXPECT_EQ(taps[1].delay, 2500);
  ASSERT_TRUE(fx.SetEffectParams(100, 0, 100, 0, 3, taps));
  EXPECT_EQ(fx.tapFrames(0), 1);  // 0 ms is one frame
  EXPECT_EQ(taps[1].delay, 2000);  // the cap is written back
  EXPECT_EQ(fx.tapFrames(1), 88200 % 88200);  // the whole line: read where it writes
  EXPECT_EQ(fx.tapFrames(2), 44);
}

// The echo as heard: an impulse at 128 BPM with knob 1 at the middle returns 20682 frames
// later (469 ms), halved by the smoothing and at 70 % of the wet level.
TEST(CEffectReverbsTest, EchoArrivesAfterTheTapDelayOverBlockSizes) {
  for (int block : kBlockSizes) {
    TempoSource source(128.0f);
    CEffectReverbs fx(nullptr, &source);
    fx.setparam(0, 1);
    fx.start();
    Signal s = stereoSignal(
        30000, [](int i) { return i == 0 ? 1.0f : 0.0f; }, [](int) { return 0.0f; });
    runBlocks(fx, s, block, 128.0f);
    std::vector<float> const left = channelOf(s, 0);
    int first = -1;
    for (int n = 1; n < 30000 && first < 0; ++n)
      if (left[n] != 0.0f) first = n;
    EXPECT_EQ(first, 20682) << block;
    EXPECT_FLOAT_EQ(left[20682], 0.75f * 0.7f / 2.0f * 0.8f) << block;
    // The right channel hears the cross-feed of the same echo.
    EXPECT_NE(channelOf(s, 1)[20682], 0.0f);
  }
}

TEST(CEffectReverbsTest, OutputAndLinesAreClamped) {
  CEffectReverbs fx(nullptr, nullptr);
  fx.setparam(0, 0);
  fx.setparam(2, 1000);
  fx.start();
  Signal s = constantSignal(20000, 3.0f);
  runBlocks(fx, s, 512);
  for (float v : s) ASSERT_LE(std::fabs(v), 1.0f);
}

TEST(CEffectReverbsTest, RestartBeginsSilent) {
  CEffectReverbs fx(nullptr, nullptr);
  Signal loud = sineSignal(8000, 300.0);
  playThenSwitchOffAndOn(fx, loud);
  Signal quiet = constantSignal(8000, 0.0f);
  runBlocks(fx, quiet, 512, 120.0f, Drive::DryWet);
  EXPECT_EQ(rms(channelOf(quiet, 0)), 0.0);
  EXPECT_EQ(rms(channelOf(quiet, 1)), 0.0);
}

TEST(CEffectReverbsTest, ANonFiniteBurstIsNotEchoed) {
  for (int preset : {0, 1}) {
    SCOPED_TRACE(preset);
    CEffectReverbs fx(nullptr, nullptr);
    fx.setparam(0, preset);
    fx.setparam(2, 1000);  // the most feedback
    fx.start();
    Signal const out = afterNonFiniteBurst(fx, 3 * 44100);
    for (float v : out) ASSERT_TRUE(std::isfinite(v));
    EXPECT_GT(rms(channelOf(out, 0), 44100), 0.2) << "still playing, echoes and all";
  }
}

// A DJ turns the knobs while the echo rings out: the tail goes on through every turn, without
// a stretch of silence and without a click (a cut between two read positions jumps by up to
// twice the tail's peak; a sine tail moves by a few hundredths of its peak a sample).
TEST(CEffectReverbsTest, TurningTheKnobsKeepsTheTailRinging) {
  for (int preset : {0, 1}) {
    SCOPED_TRACE(preset);
    TempoSource source(128.0f);
    CEffectReverbs fx(nullptr, &source);
    fx.setparam(0, preset);
    fx.start();
    constexpr int kBlock = 256;
    Signal feed = sineSignal(2 * 44100, 220.0);
    runBlocks(fx, feed, kBlock, 128.0f);
    // The tail alone, first untouched, then with both knobs turned back and forth block by block.
    Signal still = constantSignal(44100 / 4, 0.0f);
    runBlocks(fx, still, kBlock, 128.0f);
    Signal turned = constantSignal(44100 / 2, 0.0f);
    for (int at = 0, n = 0; at < frameCount(turned); at += kBlock, ++n) {
      int const knob = n % 40 < 20 ? n % 20 * 50 : 1000 - n % 20 * 50;
      fx.setparam(1, knob);
      fx.setparam(2, 1000 - knob);
      fx.process(framesOf(turned) + at, std::min(kBlock, frameCount(turned) - at), 128.0f);
    }
    auto largestStep = [](std::vector<float> const& v) {
      float step = 0.0f;
      for (size_t i = 1; i < v.size(); ++i) step = std::max(step, std::fabs(v[i] - v[i - 1]));
      return step;
    };
    auto peak = [](std::vector<float> const& v) {
      float p = 0.0f;
      for (float x : v) p = std::max(p, std::fabs(x));
      return p;
    };
    for (int c = 0; c < 2; ++c) {
      std::vector<float> const out = channelOf(turned, c);
      int run = 0, longest = 0;
      for (float v : out) {
        run = std::fabs(v) < 1e-6f ? run + 1 : 0;
        longest = std::max(longest, run);
      }
      EXPECT_LT(longest, 8) << "a gap in the tail, channel " << c;
      EXPECT_LT(largestStep(out), 0.25f * peak(channelOf(still, c))) << "a click, channel " << c;
    }
  }
}

}  // namespace

namespace {

// Blocks are taken in pieces, some through the whole-piece path and some frame by frame,
// depending on how far back the taps read; the output must not depend on the block size. A
// 1 ms tap is shorter than a large piece but not than a single frame; a 2 s tap reads where it
// writes; a 30 ms tap is longer than any piece.
TEST(CEffectReverbsTest, OutputDoesNotDependOnTheBlockSize) {
  struct Case {
    int taps;
    CEffectReverbs::TEcho echoes[3];
  };
  Case const cases[] = {{2, {{1, 60.0f}, {90, 40.0f}}}, {1, {{2000, 70.0f}}}, {3, {{30, 60.0f}, {45, 40.0f}, {60, 20.0f}}}};
  for (Case c : cases) {
    SCOPED_TRACE(testing::Message() << c.echoes[0].delay << " ms");
    std::vector<Signal> outputs;
    for (int block : {1, 37, 512, 4410}) {
      CEffectReverbs fx(nullptr, nullptr);
      fx.start();
      applyPendingSettings(fx);
      ASSERT_TRUE(fx.SetEffectParams(85, 20, 35, 60, c.taps, c.echoes));
      Signal s = stereoSignal(3 * 44100, [](int i) { return 0.5f * std::sin(0.03f * float(i)) * (i % 9000 < 3000); },
                              [](int i) { return 0.3f * std::sin(0.011f * float(i)) * (i % 7000 < 2000); });
      runBlocks(fx, s, block);
      outputs.push_back(s);
    }
    for (size_t k = 1; k < outputs.size(); ++k) EXPECT_EQ(outputs[k], outputs[0]) << "block size case " << k;
    EXPECT_GT(rms(channelOf(outputs[0], 0), 44100), 0.01);
  }
}

}  // namespace
