#include "dsp/effects/CEffectDynamics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "common/RealtimeCheck.h"
#include "tests/dsp/ConcurrentRun.h"
#include "tests/dsp/effects/EffectSignals.h"

namespace {

// Stereo with the same value on both channels, frame i taking value(i).
Signal stereo(int count, std::function<float(int)> const& value) {
  Signal s(2 * static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) s[2 * i] = s[2 * i + 1] = value(i);
  return s;
}

Signal constant(int count, float v) {
  return stereo(count, [v](int) { return v; });
}

// Runs a long signal through in 512-frame blocks, as the audio output does.
void run(CEffectDynamics& fx, Signal& s) {
  int const total = static_cast<int>(s.size() / 2);
  for (int done = 0; done < total; done += 512) fx.process(framesOf(s) + done, std::min(512, total - done), 0.0f);
}

CEffectDynamics* limiter() {
  auto* fx = new CEffectDynamics(nullptr, nullptr);
  fx->setparam(0, 2);
  fx->start();
  return fx;
}

// The output of a quiet signal shows the static gain of a set-up: input factor and make-up.
TEST(CEffectDynamicsTest, PresetsAndParametersSetTheStaticGain) {
  struct Case {
    char const* what;
    std::vector<std::pair<int, int>> settings;
    double gain;
  };
  Case const cases[] = {
      {"automatic level (default)", {}, 1.9952623},
      {"compressor", {{0, 1}}, 2.5118864},
      {"limiter keeps make-up 1", {{0, 2}}, 1.0},
      {"unknown preset", {{0, 1}, {0, 7}}, 2.5118864},
      {"input below -318 dB", {{0, 1}, {3, -319}}, 0.0},
      {"input +6 dB", {{0, 1}, {3, 6}}, 1.9952623 * 2.5118864},
      {"threshold redoes make-up", {{0, 1}, {4, -20}}, std::pow(10.0, (20.0 - 20.0 / 9.0) / 20.0)},
      {"ratio redoes make-up", {{0, 1}, {5, 2}}, std::pow(10.0, 4.5 / 20.0)},
      {"ratio below 1 is 1", {{0, 1}, {5, 0}}, 1.0},
      {"automatic mode ignores make-up", {{4, -20}}, 1.9952623},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    CEffectDynamics fx(nullptr, nullptr);
    for (auto [parameter, value] : c.settings) fx.setparam(parameter, value);
    EXPECT_EQ(fx.getparam(0), 0);
    fx.start();
    Signal s = constant(256, 0.001f);
    fx.process(framesOf(s), 256, 120.0f);
    EXPECT_NEAR(s[511], 0.001 * c.gain, 1e-6 * 0.001 * c.gain + 1e-12);
  }
}

// The input gain thrown between 0 and -20 dB on every block, on a sine far below the
// threshold: the gain glides, so the sine never steps further than its own slope plus an
// even share of the move.
TEST(CEffectDynamicsTest, InputGainGlidesAcrossTheBlock) {
  double const amplitude = 0.05, hz = 440.0;
  double const sineStep = 2.0 * M_PI * hz / 44100.0 * amplitude;
  for (int block : {64, 441}) {
    SCOPED_TRACE(block);
    std::unique_ptr<CEffectDynamics> fx(limiter());
    int const total = 20 * block;
    Signal s = stereo(total, [&](int i) { return static_cast<float>(amplitude * std::sin(2.0 * M_PI * hz * i / 44100.0)); });
    for (int b = 0; b < 20; ++b) {
      fx->setparam(3, b % 2 == 0 ? -20 : 0);
      fx->process(framesOf(s) + b * block, block, 0.0f);
    }
    double largest = 0.0;
    for (size_t j = 2; j < s.size(); ++j) largest = std::max(largest, std::fabs(double(s[j]) - s[j - 2]));
    EXPECT_LT(largest, (sineStep + 0.9 * amplitude / block) * 1.01);
  }
}

TEST(CEffectDynamicsTest, AStoppedLimiterPassesTheBusBitForBit) {
  CEffectDynamics fx(nullptr, nullptr);
  fx.setparam(0, 2);
  Signal s = stereo(1024, [](int i) { return 1.5f * std::sin(0.01f * static_cast<float>(i)); }), original = s;
  fx.process(framesOf(s), 1024, 0.0f);
  EXPECT_EQ(s, original);
  fx.start();
  fx.stop();
  fx.process(framesOf(s), 1024, 0.0f);
  EXPECT_EQ(s, original);
}

TEST(CEffectDynamicsTest, LimiterSettlesJustBelowItsThreshold) {
  std::unique_ptr<CEffectDynamics> fx(limiter());
  Signal s = constant(4410, 1.0f);
  run(*fx, s);
  double const settled = std::pow(10.0, ((0.0 + 1.5) / 500.0 - 1.5) / 20.0);  // 0.84169
  EXPECT_NEAR(s[2 * 4409], settled, 1e-4);
  EXPECT_NEAR(s[2 * 4409 + 1], settled, 1e-4);
}

TEST(CEffectDynamicsTest, LimiterDelaysTheBusTwelveFramesAndIsDownBeforeThePeak) {
  int const ahead = CEffectDynamics::kLookAheadFrames;
  for (int block : {7, 64, 100}) {
    SCOPED_TRACE(block);
    std::unique_ptr<CEffectDynamics> fx(limiter());
    // A step from quiet to full scale at frame 100, which some block sizes put on an edge.
    Signal s = stereo(300, [](int i) { return i < 100 ? 0.1f : 1.0f; });
    for (int done = 0; done < 300; done += block) fx->process(framesOf(s) + done, std::min(block, 300 - done), 0.0f);
    for (int i = 0; i < ahead; ++i) ASSERT_EQ(s[2 * i], 0.0f) << i;
    for (int i = ahead; i < 100; ++i) ASSERT_EQ(s[2 * i], 0.1f) << i;
    // The gain starts down as the step enters the look-ahead, while the quiet part still plays.
    EXPECT_LT(s[2 * 100], 0.1f);
    for (int i = 100 + ahead; i < 300; ++i) ASSERT_LT(s[2 * i], 0.9f) << i;
  }
}

// Whatever the channels carry, the louder one is held under the ceiling once the attack is
// over, and the look-ahead works the same across block edges as inside a block.
TEST(CEffectDynamicsTest, LimiterHoldsEveryChannelLayoutUnderTheCeiling) {
  struct Layout {
    char const* what;
    float left, right;  // amplitude and sign of each channel's sine
  };
  Layout const layouts[] = {
      {"left only", 1.5f, 0.0f}, {"right only", 0.0f, 1.5f}, {"anti-phase", 1.2f, -1.2f}, {"identical", 1.5f, 1.5f}};
  // -1.5 dB threshold at 500:1: a 1.5 peak comes out near -1.49 dB; a little over the
  // threshold is the ratio at work, anything near the input is no limiting at all.
  float const ceiling = std::pow(10.0f, -1.3f / 20.0f);
  int const total = 44100;
  int const afterAttack = 100;
  for (double hz : {50.0, 997.0, 5000.0})
    for (Layout const& l : layouts)
      for (int block : {64, 441, 4096}) {
        SCOPED_TRACE(testing::Message() << l.what << ", " << hz << " Hz, blocks of " << block);
        std::unique_ptr<CEffectDynamics> fx(limiter());
        Signal s(2 * static_cast<size_t>(total));
        for (int i = 0; i < total; ++i) {
          float const x = static_cast<float>(std::sin(2.0 * M_PI * hz * i / 44100.0));
          s[2 * i] = l.left * x;
          s[2 * i + 1] = l.right * x;
        }
        for (int done = 0; done < total; done += block)
          fx->process(framesOf(s) + done, std::min(block, total - done), 0.0f);
        float peak = 0.0f;
        for (size_t j = 2 * afterAttack; j < s.size(); ++j) peak = std::max(peak, std::fabs(s[j]));
        EXPECT_LT(peak, ceiling);
        EXPECT_GT(peak, 0.8f) << "limited, not squashed";
      }
}

TEST(CEffectDynamicsTest, ShortAttacksFinishAtTheNextZeroCrossing) {
  double const settled = std::pow(10.0, ((0.0 + 1.5) / 500.0 - 1.5) / 20.0);
  struct Case {
    int attackMs;
    bool jumps;
  };
  // Quiet, then full scale from frame 100, crossing zero at frame 140: heard 12 frames later.
  int const crossing = 140 + CEffectDynamics::kLookAheadFrames;
  for (Case c : {Case{4, true}, Case{5, false}}) {
    SCOPED_TRACE(c.attackMs);
    std::unique_ptr<CEffectDynamics> fx(limiter());
    fx->setparam(1, c.attackMs);
    Signal s = stereo(200, [](int i) { return i < 100 ? 0.1f : i < 140 ? 1.0f : -1.0f; });
    fx->process(framesOf(s), 200, 0.0f);
    EXPECT_GT(s[2 * (crossing - 1)], 0.9f);  // a 4 or 5 ms glide has not got far in 52 frames
    if (c.jumps)
      EXPECT_NEAR(s[2 * crossing], -settled, 1e-4);
    else
      EXPECT_LT(s[2 * crossing], -0.9f);
  }
}

TEST(CEffectDynamicsTest, LimiterRecoversOver100Ms) {
  std::unique_ptr<CEffectDynamics> fx(limiter());
  int const loud = 2000, quiet = 6000;
  Signal s = stereo(loud + quiet, [](int i) { return i < loud ? 1.0f : 0.1f; });
  run(*fx, s);
  double const settled = std::pow(10.0, ((0.0 + 1.5) / 500.0 - 1.5) / 20.0);
  // The gain turns upwards as the quiet part enters the look-ahead, 12 frames before it is
  // heard, and needs 4410 frames to get to 1.
  int const turn = loud;
  EXPECT_NEAR(s[2 * (turn + 2205)], 0.1 * std::sqrt(settled), 2e-4);
  EXPECT_LT(s[2 * (turn + 4400)], 0.1f);
  EXPECT_EQ(s[2 * (turn + 4420)], 0.1f);
}

TEST(CEffectDynamicsTest, AutomaticLevelAimsAtMinus12DbAndResetsAfterFourQuietSeconds) {
  CEffectDynamics fx(nullptr, nullptr);
  fx.start();
  float const inputFactor = 1.9952623f;
  // Long enough for the 5 s attack to finish.
  Signal loud = constant(7 * 44100, 0.25f);
  run(fx, loud);
  EXPECT_NEAR(loud.back(), std::pow(10.0, -12.0 / 20.0), 0.002);

  // Quiet: below the threshold, so after 4 s the target returns to 1 and the gain follows it
  // (over the 35 s release); it never settles anywhere else.
  int const hold = CEffectDynamics::kHoldFrames;
  Signal quiet = constant(hold + 37 * 44100, 0.001f);
  run(fx, quiet);
  auto gainAt = [&](int i) { return quiet[2 * i] / (0.001f * inputFactor); };
  EXPECT_GT(std::fabs(gainAt(hold - 100) - 1.0f), 0.05f);
  for (int i = hold + 100; i < hold + 37 * 44100; i += 4410) ASSERT_LE(gainAt(i), 1.0f) << i;
  EXPECT_EQ(quiet.back(), 0.001f * inputFactor);
}

TEST(CEffectDynamicsTest, AGainThatReachedZeroRecoversInsteadOfTurningIntoNaN) {
  std::unique_ptr<CEffectDynamics> fx(limiter());
  fx->setparam(4, -400);  // any level is over this threshold: the target is 0
  Signal s = constant(44100, 0.5f);
  run(*fx, s);
  EXPECT_EQ(s.back(), 0.0f);
  fx->setparam(4, -10);
  Signal after = constant(44100, 0.5f);
  run(*fx, after);
  for (float v : after) ASSERT_TRUE(std::isfinite(v));
  EXPECT_GT(after.back(), 0.9f);  // back at the compressed level with its make-up
}

TEST(CEffectDynamicsTest, SilenceIsAboveNoThresholdHoweverLow) {
  // In automatic mode a level of 0 over the threshold would aim the gain at x / 0.
  CEffectDynamics fx(nullptr, nullptr);
  fx.setparam(4, -400);
  fx.start();
  Signal s = constant(44100, 0.0f);
  Signal tail = constant(44100, 0.01f);
  s.insert(s.end(), tail.begin(), tail.end());
  run(fx, s);
  for (float v : s) ASSERT_TRUE(std::isfinite(v));
  EXPECT_GT(s.back(), 0.0f);
}

TEST(CEffectDynamicsTest, StartForgetsTheGainAndProcessingAllocatesNothing) {
  std::unique_ptr<CEffectDynamics> fx(limiter());
  Signal loud = constant(512, 1.0f);
  fx->process(framesOf(loud), 512, 0.0f);
  fx->start();  // clears: the gain is back at 1 for the next block
  Signal quiet = constant(16, 0.1f);
  rtcheck::resetViolations();
  {
    rtcheck::ScopedAudioCallback callback;
    fx->process(framesOf(quiet), 16, 0.0f);
    for (int i = 0; i < 20; ++i) fx->process(framesOf(loud), 512, 0.0f);
  }
  EXPECT_EQ(rtcheck::violationCount(), 0u) << rtcheck::lastViolation();
  // An emptied look-ahead, then the quiet block at full gain.
  EXPECT_EQ(quiet[0], 0.0f);
  EXPECT_EQ(quiet[2 * CEffectDynamics::kLookAheadFrames], 0.1f);
}

TEST(CEffectDynamicsTest, SettingChangesFromAnotherThread) {
  std::unique_ptr<CEffectDynamics> fx(limiter());
  Signal const input = stereo(512, [](int i) { return std::sin(0.05f * static_cast<float>(i)); });
  Signal s;
  runWithControlThread(
      2000,
      [&](int) {
        s = input;
        fx->process(framesOf(s), 512, 0.0f);
      },
      [&](int step) {
        fx->setparam(step % 8, step % 8 == 0 ? step % 3 : -(step % 40));
        if (step % 17 == 0) fx->start();
      });
  for (float v : s) ASSERT_TRUE(std::isfinite(v));
}

}  // namespace
