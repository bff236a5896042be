/*
 * Tests the quantiser base class through its two subclasses: how the amount maps to a shift, how
 * the shift sets the step heard in the output, and what happens at amount 0 and with out-of-range
 * samples. The tests drive process() directly, go through the on/off drive, or call the static
 * quantise().
 */
#include "dsp/effects/CEffectQuantiser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "dsp/effects/CEffectBeatSplice.h"
#include "dsp/effects/CEffectBitCrusher.h"
#include "tests/dsp/effects/EffectSignals.h"

namespace {

std::unique_ptr<CEffectQuantiser> make(bool crusher) {
  if (crusher) return std::make_unique<CEffectBitCrusher>(nullptr, nullptr);
  return std::make_unique<CEffectBeatSplice>(nullptr, nullptr);
}

TEST(CEffectQuantiserTest, AmountSetsTheStep) {
  struct Case {
    bool crusher;
    int amount;
    int shift;
  };
  // Both start at 14, but the top is 22 for the crusher and 23 for the other. Amounts outside 0 to
  // 1000 are limited in the shift only; getparam() returns them as set.
  Case const cases[] = {{true, 0, 14},  {true, 500, 18},  {true, 1000, 22}, {true, 3000, 22}, {true, -400, 14},
                        {false, 0, 14}, {false, 500, 18}, {false, 1000, 23}, {false, 5000, 23}};
  for (Case const& c : cases) {
    auto fx = make(c.crusher);
    fx->setparam(0, c.amount);
    EXPECT_EQ(fx->shift(), c.shift) << c.crusher << " " << c.amount;
    EXPECT_EQ(fx->getparam(0), c.amount);
    // What is heard: 0.3 cut down to the step 2^(shift - 23), towards minus infinity.
    double const step = std::ldexp(1.0, c.shift - 23);
    // With shift 18 the step is 1/32, so 0.3 becomes 0.28125 and -0.3 becomes -0.3125.
    Signal s = constantSignal(3, 0.3f);
    s[1] = -0.3f;
    fx->start();
    fx->process(framesOf(s), 3, 120.0f);
    EXPECT_FLOAT_EQ(s[0], std::floor(0.3 / step) * step) << c.crusher << " " << c.amount;
    EXPECT_FLOAT_EQ(s[1], std::floor(-0.3 / step) * step) << c.crusher << " " << c.amount;
  }
}

TEST(CEffectQuantiserTest, ConstructionValuesAndOnOff) {
  CEffectBitCrusher crusher(nullptr, nullptr);
  CEffectBeatSplice splice(nullptr, nullptr);
  EXPECT_EQ(crusher.getparam(0), 1000);
  EXPECT_EQ(crusher.shift(), 22);
  EXPECT_EQ(splice.getparam(0), 0);
  EXPECT_EQ(splice.shift(), 14);
  crusher.setparam(1, 700);  // ignored
  EXPECT_EQ(crusher.getparam(0), 1000);

  // Amount 0 is off: the block passes untouched through the on/off drive.
  crusher.setparam(0, 0);
  Signal s = sineSignal(2048, 440.0);
  Signal const in = s;
  runBlocks(crusher, s, 512, 120.0f, Drive::Normal);
  EXPECT_EQ(s, in);
  crusher.setparam(0, 500);
  runBlocks(crusher, s, 512, 120.0f, Drive::Normal);
  EXPECT_NE(s, in);
}

// Samples far beyond full scale (after gain stages) saturate instead of wrapping round.
TEST(CEffectQuantiserTest, HugeAndBrokenSamplesStayBounded) {
  // Clears the low 22 bits. At 2^23 per unit a 32-bit integer spans -256 to just under 256, so the
  // largest masked value is 256 - 0.5 = 255.5.
  uint32_t const mask = 0xFFFFFFFFu << 22;
  struct Case {
    float in, out;
  };
  for (Case c : {Case{1000.0f, 255.5f}, Case{-1000.0f, -256.0f}, Case{255.7f, 255.5f}, Case{-0.25f, -0.5f},
                 Case{std::numeric_limits<float>::quiet_NaN(), 0.0f},
                 Case{std::numeric_limits<float>::infinity(), 255.5f}}) {
    EXPECT_EQ(CEffectQuantiser::quantise(c.in, mask), c.out) << c.in;
  }
}

}  // namespace
