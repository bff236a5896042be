/*
 * Checks the equaliser against a model: seeded noise is split by fresh band filters, weighted with
 * the expected linear gains and summed, then compared with what process() made of the same noise
 * in place. Gains glide over 220 sample values (110 frames), so the exact comparisons begin once a
 * glide is over. Further tests measure the magnitude response from an impulse, compare two
 * instances bit for bit, or change gains while blocks are processed. process() counts frames,
 * whereas an index into a Signal counts sample values, two to a frame.
 */
#include "dsp/effects/CEffectEqualizerIIR.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "common/RealtimeCheck.h"
#include "dsp/filters/CIIRFilterLR.h"
#include "tests/dsp/filters/FrequencyResponse.h"
#include "tests/dsp/ConcurrentRun.h"
#include "tests/dsp/effects/EffectSignals.h"

namespace {

Signal noise(int frames, unsigned seed = 7) {
  Signal s(2 * static_cast<size_t>(frames));
  for (float& v : s) {
    // Unsigned arithmetic wraps by definition, so a seed gives the same signal on every run. The
    // top 24 bits over 2^23 lie in [0, 2), which ends up as [-0.5, 0.5).
    seed = seed * 1664525u + 1013904223u;
    v = 0.5f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
  }
  return s;
}

// The three bands of a whole signal, split by fresh band filters as the equaliser does.
std::array<Signal, 3> bands(Signal const& in) {
  std::array<Signal, 3> out;
  for (int b = 0; b < 3; ++b) {
    out[b].resize(in.size());
    // The filter takes the whole signal in one call, so the split matches only an equaliser that
    // has seen the same samples since its start. The length is in sample values, not frames.
    CIIRFilterLR(b).process(in.data(), out[b].data(), static_cast<int>(in.size()));
  }
  return out;
}

// Gains are linear factors, ordered low, mid, high; an even j is a left sample, an odd j a right
// one.
float mix(std::array<Signal, 3> const& band, size_t j, std::array<float, 3> gain) {
  return gain[0] * band[0][j] + gain[1] * band[1][j] + gain[2] * band[2][j];
}

class CEffectEqualizerIIRTest : public ::testing::Test {
 protected:
  // Nothing is processed here, so a test's first block through eq_ still contains the fade-in.
  CEffectEqualizerIIRTest() : eq_(nullptr, nullptr) { eq_.start(); }
  CEffectEqualizerIIR eq_;
};

TEST_F(CEffectEqualizerIIRTest, FadesInOverTheFirst110Frames) {
  Signal s = noise(300);
  auto const band = bands(s);
  eq_.process(framesOf(s), 300, 120.0f);
  // First sample value: the gain has taken one of 220 steps from 0 towards 1.
  float const first = static_cast<float>(std::pow(2.0, 1.0 / 220.0) - 1.0);
  EXPECT_NEAR(s[0], mix(band, 0, {first, first, first}), 1e-7f);
  EXPECT_LT(std::fabs(s[100]), 0.5f * std::fabs(mix(band, 100, {1, 1, 1})) + 1e-6f);
  for (size_t j = 220; j < s.size(); ++j) ASSERT_NEAR(s[j], mix(band, j, {1, 1, 1}), 1e-6f) << j;
}

TEST_F(CEffectEqualizerIIRTest, KillsReachMinus100DbAfter110Frames) {
  // -100 dB as a linear factor: 10^(-100 / 20).
  float const kill = 1e-5f;
  struct Case {
    int parameter;
    std::array<float, 3> gain;
  };
  for (Case c : {Case{1, {kill, 1, 1}}, Case{2, {1, kill, 1}}, Case{3, {1, 1, kill}}}) {
    SCOPED_TRACE(c.parameter);
    CEffectEqualizerIIR eq(nullptr, nullptr);
    eq.start();
    Signal s = noise(600);
    auto const band = bands(s);
    eq.process(framesOf(s), 200, 0.0f);  // past the fade-in
    eq.setparam(c.parameter, -40);
    // Read before the next process(), so this is the gain the glide is heading for, not the one it
    // has reached.
    EXPECT_EQ(eq.bandGainDb(c.parameter - 1), -100.0f);
    eq.process(framesOf(s) + 200, 400, 0.0f);
    size_t const start = 400;  // first sample value after the change
    for (size_t j = start + 220; j < s.size(); ++j) ASSERT_NEAR(s[j], mix(band, j, c.gain), 1e-6f) << j;
    // Still on its way half-way through the glide.
    size_t const half = start + 110;
    EXPECT_GT(std::fabs(s[half] - mix(band, half, c.gain)), 1e-4f);
  }
}

// The left channel's impulse response with the band gains set (in dB as the strip sends them)
// and the gain glides over.
std::vector<float> impulseResponse(int lowDb, int midDb, int highDb) {
  CEffectEqualizerIIR eq(nullptr, nullptr);
  eq.setparam(1, lowDb);
  eq.setparam(2, midDb);
  eq.setparam(3, highDb);
  eq.start();
  // 400 frames of silence outlast the 110-frame glide without putting any signal into the filters
  // ahead of the impulse.
  Signal settle(2 * 400, 0.0f);
  eq.process(framesOf(settle), 400, 0.0f);
  int const length = 8192;
  Signal s(2 * static_cast<size_t>(length), 0.0f);
  s[0] = s[1] = 1.0f;
  eq.process(framesOf(s), length, 0.0f);
  std::vector<float> left(length);
  for (int i = 0; i < length; ++i) left[i] = s[2 * i];
  return left;
}

// The magnitude response over a range of frequencies, every twenty-fourth of an octave and at
// both ends, stays within [minDb, maxDb].
TEST_F(CEffectEqualizerIIRTest, FlatAtZeroDbAndKillsTakeTheirBandOut) {
  struct Case {
    char const* what;
    int low, mid, high;
    double fromHz, toHz, minDb, maxDb;
  };
  // A minimum of -400 dB in effect leaves a kill without a lower limit. The ranges keep away from
  // the crossovers, where neighbouring bands overlap and neither limit would hold.
  Case const cases[] = {
      {"flat at 0 dB", 0, 0, 0, 20, 20000, -0.1, 0.1},
      {"low kill", -40, 0, 0, 20, 120, -400, -60},
      {"low kill leaves mid and high", -40, 0, 0, 800, 20000, -0.1, 0.1},
      {"mid kill", 0, -40, 0, 760, 1580, -400, -60},
      {"mid kill leaves low", 0, -40, 0, 20, 110, -0.1, 0.1},
      {"mid kill leaves high", 0, -40, 0, 11000, 20000, -0.1, 0.1},
      {"high kill", 0, 0, -40, 10000, 20000, -400, -60},
      {"high kill leaves low and mid", 0, 0, -40, 20, 1500, -0.1, 0.1},
      {"mid +6 dB", 0, 6, 0, 1000, 1200, 5.9, 6.05},
      {"low -12 dB", -12, 0, 0, 20, 100, -12.1, -11.9},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<float> const ir = impulseResponse(c.low, c.mid, c.high);
    std::vector<double> hz;
    // The loop stops short of toHz, which is then added itself: 1000 to 1200 Hz gives seven steps
    // up to about 1189, plus 1200.
    for (double f = c.fromHz; f < c.toHz; f *= std::pow(2.0, 1.0 / 24.0)) hz.push_back(f);
    hz.push_back(c.toHz);
    double lowest = 1e9, highest = -1e9;
    for (double f : hz) {
      double const dB = magnitudeDb(ir, f);
      lowest = std::min(lowest, dB);
      highest = std::max(highest, dB);
    }
    EXPECT_GE(lowest, c.minDb);
    EXPECT_LE(highest, c.maxDb);
  }
}

TEST_F(CEffectEqualizerIIRTest, ParameterRules) {
  struct Case {
    int parameter, value;
    std::array<float, 3> dB;  // band gains afterwards
  };
  // Parameters 0 and 4 move no band. Values pass through as dB down to -34, while -35 already
  // becomes a kill at -100.
  for (Case c : {Case{0, 400, {0, 0, 0}}, Case{4, -40, {0, 0, 0}}, Case{1, -34, {-34, 0, 0}},
                 Case{2, -35, {0, -100, 0}}, Case{3, 6, {0, 0, 6}}}) {
    CEffectEqualizerIIR eq(nullptr, nullptr);
    eq.setparam(c.parameter, c.value);
    for (int b = 0; b < 3; ++b) EXPECT_EQ(eq.bandGainDb(b), c.dB[b]) << c.parameter << " " << c.value;
  }
  EXPECT_EQ(eq_.getparam(0), 1000);
  EXPECT_EQ(eq_.getparam(1), 0);
  EXPECT_EQ(eq_.allowdrywetmix(), 0);

  // Parameter 0 changes nothing a listener hears either.
  CEffectEqualizerIIR other(nullptr, nullptr);
  other.start();
  other.setparam(0, 400);
  Signal a = noise(300), b = a;
  eq_.process(framesOf(a), 300, 0.0f);
  other.process(framesOf(b), 300, 0.0f);
  EXPECT_EQ(a, b);
}

TEST_F(CEffectEqualizerIIRTest, StoppedLeavesTheBlockAndLargeBlocksMatchSmallOnes) {
  CEffectEqualizerIIR stopped(nullptr, nullptr);
  Signal s = noise(64), original = s;
  stopped.process(framesOf(s), 64, 0.0f);
  EXPECT_EQ(s, original);

  // More than two maximum blocks plus a remainder, so the large call exceeds kMaxEffectFrames. The
  // fade-in falls inside the compared range, so gain steps must also match exactly.
  int const total = 2 * kMaxEffectFrames + 99;
  CEffectEqualizerIIR pieces(nullptr, nullptr);
  pieces.start();
  eq_.setparam(1, 6);
  pieces.setparam(1, 6);
  Signal whole = noise(total), split = whole;
  eq_.process(framesOf(whole), total, 0.0f);
  for (int done = 0; done < total; done += 512) pieces.process(framesOf(split) + done, std::min(512, total - done), 0.0f);
  EXPECT_EQ(whole, split);
}

TEST_F(CEffectEqualizerIIRTest, ProcessingAllocatesAndLocksNothing) {
  Signal s = noise(512);
  // One block runs before the counter is reset, so work done only on first use is not counted.
  eq_.process(framesOf(s), 512, 0.0f);
  rtcheck::resetViolations();
  {
    rtcheck::ScopedAudioCallback callback;
    for (int i = 0; i < 20; ++i) {
      // Band and value cycle with periods 3 and 2, so six rounds give each band both the kill and
      // the boost. setparam() is held to the same rule as the processing.
      eq_.setparam(1 + i % 3, i % 2 ? -40 : 3);
      eq_.processNormal(framesOf(s), 512, 0.0f);
    }
  }
  EXPECT_EQ(rtcheck::violationCount(), 0u) << rtcheck::lastViolation();
}

TEST_F(CEffectEqualizerIIRTest, BandChangesFromAnotherThread) {
  Signal const input = noise(512);
  Signal s;
  runWithControlThread(
      2000,
      [&](int) {
        s = input;  // a fresh block each time: a boost must not compound
        eq_.processNormal(framesOf(s), 512, 0.0f);
      },
      [&](int step) { eq_.setparam(1 + step % 3, step % 4 ? -40 : 6); });
  // s is overwritten on each round, so this looks at the last block only.
  for (float v : s) ASSERT_TRUE(std::isfinite(v));
}

}  // namespace
