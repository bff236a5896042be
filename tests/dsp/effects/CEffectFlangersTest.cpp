#include "dsp/effects/CEffectFlangers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/dsp/effects/EffectSignals.h"

namespace {

TEST(CEffectFlangersTest, PresetBoundsOfTheSweep) {
  struct Case {
    int preset, lo, hi;
  };
  // d = delay x 44.1 truncated; hi = 11025 - d - 2; lo = lrintf(hi - 44.1 x depth - 0.5).
  for (Case c : {Case{0, 10846 - 44, 10979 - 44}, Case{1, 10846, 10979}, Case{3, 10868, 10891},
                 Case{4, 10185, 10979}, Case{5, 9258, 10141}}) {
    CEffectFlangers fx(nullptr, nullptr);
    fx.setparam(0, c.preset);
    applyPendingSettings(fx);
    EXPECT_EQ(fx.lo(), c.lo) << c.preset;
    EXPECT_EQ(fx.hi(), c.hi) << c.preset;
    EXPECT_EQ(fx.sweepPosition(), (c.lo + c.hi) / 2.0) << c.preset;
  }
}

// "Robot Delay" (no dry, no feedback): each impulse comes back once, after the tap's delay,
// which the triangle sweep moves between 11026 - hi and 11026 - lo frames.
TEST(CEffectFlangersTest, TapDelaySweepsBetweenTheBoundsAndBack) {
  for (int block : kBlockSizes) {
    CEffectFlangers fx(nullptr, nullptr);
    fx.setparam(0, 4);
    fx.start();
    int const spacing = 1500, count = 60;
    Signal s = stereoSignal(
        spacing * count, [](int i) { return i % spacing == 0 ? 1.0f : 0.0f; }, [](int) { return 0.0f; });
    runBlocks(fx, s, block);
    std::vector<float> const out = channelOf(s, 0);
    int shortest = spacing, longest = 0;
    for (int k = 0; k + 1 < count; ++k) {
      int first = -1;
      for (int j = 0; j < spacing && first < 0; ++j)
        if (out[k * spacing + j] != 0.0f) first = j;
      ASSERT_GE(first, 0) << block;
      shortest = std::min(shortest, first);
      longest = std::max(longest, first);
    }
    // 11026 - 10979 = 47 up to about 11026 - 10185 = 841, both reached and never passed.
    EXPECT_GE(shortest, 46) << block;
    EXPECT_LE(shortest, 60) << block;
    EXPECT_GE(longest, 820) << block;
    EXPECT_LE(longest, 842) << block;
  }
}

TEST(CEffectFlangersTest, SweepReversesAtTheBounds) {
  CEffectFlangers fx(nullptr, nullptr);
  fx.setparam(0, 1);
  fx.setparam(1, 0);  // a quarter beat for the round trip
  fx.start();
  Signal s = constantSignal(512, 0.1f);
  double lowest = 1e9, highest = 0;
  int reversals = 0;
  double lastStep = 0;
  for (int k = 0; k < 400; ++k) {
    fx.process(framesOf(s), 512, 120.0f);
    lowest = std::min(lowest, fx.sweepPosition());
    highest = std::max(highest, fx.sweepPosition());
    if (lastStep != 0 && (lastStep > 0) != (fx.sweepStep() > 0)) ++reversals;
    lastStep = fx.sweepStep();
  }
  EXPECT_GE(reversals, 2);
  EXPECT_GE(lowest, fx.lo() - std::fabs(fx.sweepStep()));
  EXPECT_LE(highest, fx.hi() + std::fabs(fx.sweepStep()));
  EXPECT_LT(lowest, fx.lo() + 1.0);
  EXPECT_GT(highest, fx.hi() - 1.0);
}

// The sweep step of a tempo-synced preset: the tap travels to the other bound and back in
// mapParamToBeats1_4__16(knob 1) beats at the source's tempo (120 without one, at least 60).
TEST(CEffectFlangersTest, TempoSyncedStepUsesTheSourceTempo) {
  struct Case {
    float sourceBpm;  // 0: no source
    int knob1;
    double tempo, beats;
  };
  for (Case c : {Case{0, 500, 120, 2}, Case{140, 500, 140, 2}, Case{30, 500, 60, 2}, Case{128, 1000, 128, 16},
                 Case{128, 100, 128, 0.25}}) {
    TempoSource source(c.sourceBpm);
    CEffectFlangers fx(nullptr, c.sourceBpm > 0 ? &source : nullptr);
    fx.setparam(0, 1);
    fx.setparam(1, c.knob1);
    applyPendingSettings(fx);
    double const expected = 2.0 * (10979 - 10846) / (2646000.0 / c.tempo * c.beats);
    EXPECT_NEAR(fx.sweepStep(), expected, 1e-12) << c.sourceBpm << " " << c.knob1;
  }
  // A free preset: (knob x 120 + 30) / 1000 samples per frame.
  CEffectFlangers fx(nullptr, nullptr);
  fx.setparam(0, 4);
  fx.setparam(1, 250);
  applyPendingSettings(fx);
  EXPECT_NEAR(fx.sweepStep(), 0.06, 1e-7);
  EXPECT_EQ(fx.getparam(1), 250);
  EXPECT_EQ(fx.getparam(2), 500);
}

TEST(CEffectFlangersTest, PresetOutsideTheTableChangesNothingElse) {
  CEffectFlangers a(nullptr, nullptr), b(nullptr, nullptr);
  a.setparam(0, 1);
  b.setparam(0, 1);
  a.start();
  b.start();
  Signal x = sineSignal(3000, 300.0), y = x;
  runBlocks(a, x, 512);
  runBlocks(b, y, 512);
  b.setparam(0, 7);
  b.setparam(0, -1);
  runBlocks(a, x, 512);
  runBlocks(b, y, 512);
  EXPECT_EQ(x, y);
  EXPECT_EQ(b.lo(), 10846);
}

// With the sweep held still the tap sits on a whole sample: the output is the input 444
// frames late, also across the point where the read position wraps round the line.
TEST(CEffectFlangersTest, FixedTapStaysExactAcrossTheLineWrap) {
  CEffectFlangers fx(nullptr, nullptr);
  fx.setparam(1, -250);  // a free step of (-0.25 x 120 + 30) / 1000 = 0
  fx.setparam(0, 4);
  fx.start();
  Signal s = sineSignal(30000, 97.0);
  Signal const in = s;
  runBlocks(fx, s, 1024);
  ASSERT_EQ(fx.sweepStep(), 0.0);
  for (int n = 444; n < 30000; ++n) ASSERT_EQ(s[2 * n], in[2 * (n - 444)]) << n;
}

TEST(CEffectFlangersTest, RestartBeginsSilent) {
  CEffectFlangers fx(nullptr, nullptr);
  fx.setparam(0, 4);
  Signal loud = sineSignal(4000, 200.0);
  playThenSwitchOffAndOn(fx, loud);
  Signal quiet = constantSignal(4000, 0.0f);
  runBlocks(fx, quiet, 512, 120.0f, Drive::DryWet);
  EXPECT_EQ(rms(channelOf(quiet, 0)), 0.0);
}

TEST(CEffectFlangersTest, ANonFiniteBurstIsNotFedBack) {
  for (int preset = 0; preset <= 5; ++preset) {
    SCOPED_TRACE(preset);
    CEffectFlangers fx(nullptr, nullptr);
    fx.setparam(0, preset);
    fx.setparam(2, 1000);  // the most feedback
    fx.start();
    Signal const out = afterNonFiniteBurst(fx, 44100);
    for (float v : out) ASSERT_TRUE(std::isfinite(v));
    EXPECT_GT(rms(channelOf(out, 0), 22050), 0.1) << "still playing";
  }
}

// Knob 2 (the feedback) thrown end to end on every block: the feedback glides, so the output
// steps no more than it does with the knob held at the top.
TEST(CEffectFlangersTest, FeedbackKnobGlidesAcrossTheBlock) {
  auto largestStep = [](bool toggling) {
    CEffectFlangers fx(nullptr, nullptr);
    fx.setparam(0, 1);
    fx.setparam(2, 1000);
    fx.start();
    Signal s = sineSignal(64 * 200, 440.0);
    for (int b = 0; b < 200; ++b) {
      if (toggling) fx.setparam(2, b % 2 == 0 ? 1000 : 0);
      fx.process(framesOf(s) + 64 * b, 64, 120.0f);
    }
    double largest = 0.0;
    for (size_t j = 2; j < s.size(); ++j) largest = std::max(largest, std::fabs(double(s[j]) - s[j - 2]));
    return largest;
  };
  EXPECT_LT(largestStep(true), 1.1 * largestStep(false));
}

}  // namespace
