/*
 * Checks a cutoff filter from both sides: the frequency and direction it reports for a setting,
 * and what tones sound like after passing through it. Settings go in through setparam, where 0 is
 * the amount, 1 the resonance and 10 the type, but take effect only with the next block. So the
 * tests either run blocks or call applyPendingSettings before they read the state. A frequency of
 * -1 stands for off throughout.
 */
#include "dsp/effects/CEffectCutoffFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tests/dsp/effects/EffectSignals.h"

namespace {

// The deck knob sends (value + 64) / 127 x 1000.
int deckAmount(int knob) { return (knob + 64) * 1000 / 127; }

TEST(CEffectCutoffFilterTest, AmountToFrequencyTable) {
  struct Case {
    int type, amount;
    float hz;      // -1: off
    int lowpass;   // 1 low-pass, 0 high-pass
  };
  // deckAmount divides in integers, so knob 0 gives 64000 / 127 = 503, not 500, and must still be
  // off. The neighbours -1 and 1 give 496 and 511, which already filter: low-pass near the top of
  // the range and high-pass at its bottom. Type 7 is there for a value outside 0 to 2, which acts
  // as a low-pass.
  Case const cases[] = {
      {0, deckAmount(-63), 37.60f, 1}, {0, deckAmount(63), 17548.8f, 0}, {0, deckAmount(0), -1.0f, 0},
      {0, 0, 34.00f, 1},               {0, deckAmount(-1), 19409.f, 1},  {0, deckAmount(1), 34.00f, 0},
      {1, 1000, 34.00f, 1},            {1, 0, -1.0f, 0},                {2, 1000, 17548.8f, 0},
      {2, 16, 34.00f, 0},              {2, 0, -1.0f, 0},                {7, 500, 1000.0f, 1},
  };
  for (Case const& c : cases) {
    CEffectCutoffFilter fx(nullptr, nullptr);
    fx.setparam(10, c.type);
    fx.setparam(0, c.amount);
    applyPendingSettings(fx);
    if (c.hz < 0) {
      // The direction is not compared when the filter is off, so the last column of those rows has
      // no effect.
      EXPECT_EQ(fx.frequency(), -1.0f) << c.type << " " << c.amount;
    } else {
      EXPECT_NEAR(fx.frequency(), c.hz, c.hz * 2e-4) << c.type << " " << c.amount;
      EXPECT_EQ(fx.direction(), c.lowpass) << c.type << " " << c.amount;
    }
  }
}

TEST(CEffectCutoffFilterTest, CentredKnobPassesTheBlockBitForBit) {
  for (int block : kBlockSizes) {
    CEffectCutoffFilter fx(nullptr, nullptr);
    // Running a tone through the active filter first leaves it with history, so the exact
    // comparison below also fails if any of that rings on into the first centred frames.
    fx.setparam(0, deckAmount(-20));
    fx.start();
    Signal warm = sineSignal(4096, 1000.0);
    runBlocks(fx, warm, block, 120.0f, Drive::Normal);
    fx.setparam(0, deckAmount(0));
    Signal s = sineSignal(8192, 440.0);
    Signal const in = s;
    runBlocks(fx, s, block, 120.0f, Drive::Normal);
    EXPECT_EQ(s, in) << block;
  }
}

// What the filter does to tones at each side of its corner, and that a change waits for the
// next block.
TEST(CEffectCutoffFilterTest, LowAndHighPassAsHeard) {
  struct Case {
    int knob;
    double passHz, stopHz;
  };
  for (Case c : {Case{-63, 10.0, 1000.0}, Case{-20, 200.0, 16000.0}, Case{40, 12000.0, 300.0}}) {
    auto level = [&](double hz) {
      CEffectCutoffFilter fx(nullptr, nullptr);
      fx.setparam(0, deckAmount(c.knob));
      fx.start();
      Signal s = sineSignal(44100, hz);
      runBlocks(fx, s, 512, 120.0f, Drive::Normal);
      // Divided by the rms of a sine of amplitude 0.5, so 1.0 means the tone came through
      // unchanged.
      return rms(channelOf(s, 0), 22050) / (0.5 / std::sqrt(2.0));
    };
    EXPECT_GT(level(c.passHz), 0.8) << c.knob;
    EXPECT_LT(level(c.stopHz), 0.01) << c.knob;
  }
}

// A resonant section with gain Q at the corner and a plain one at -3 dB: a tone at the corner
// frequency comes out at Q / sqrt(2), with Q = resonance / 1000 x 5 + 0.207.
TEST(CEffectCutoffFilterTest, ResonanceSetsTheGainAtTheCorner) {
  struct Case {
    int resonance;
    double q;
  };
  for (Case c : {Case{100, 0.707}, Case{0, 0.207}, Case{500, 2.707}, Case{1000, 5.207}}) {
    CEffectCutoffFilter fx(nullptr, nullptr);
    fx.setparam(0, deckAmount(-20));
    fx.setparam(1, c.resonance);
    fx.start();
    // The tone below is built from frequency(), which would still report the old state without
    // this.
    applyPendingSettings(fx);
    Signal s = sineSignal(44100, fx.frequency(), 0.01f);
    runBlocks(fx, s, 512, 120.0f, Drive::Normal);
    double const gain = rms(channelOf(s, 1), 22050) / (0.01 / std::sqrt(2.0));
    // Resonance 100 gives Q 0.707 and so a gain of 0.5; resonance 1000 gives 5.207 and about 3.68.
    double const expected = c.q * M_SQRT1_2;
    EXPECT_NEAR(gain, expected, 0.02 * expected) << c.resonance;
  }
}

TEST(CEffectCutoffFilterTest, SettingWaitsForTheNextBlock) {
  CEffectCutoffFilter fx(nullptr, nullptr);
  fx.start();
  applyPendingSettings(fx);
  EXPECT_EQ(fx.frequency(), -1.0f);  // the constructor's amount 500 is the centre: off
  fx.setparam(0, 0);
  // Still the old value: setparam alone must not move the running filter.
  EXPECT_EQ(fx.frequency(), -1.0f);
  applyPendingSettings(fx);
  EXPECT_NEAR(fx.frequency(), 34.0f, 0.01f);
  EXPECT_EQ(fx.getparam(0), 0);
  EXPECT_EQ(fx.getparam(1), 100);
  EXPECT_EQ(fx.getparam(10), 0);
  fx.setparam(5, 9);
  EXPECT_EQ(fx.getparam(5), 0);
}

TEST(CEffectCutoffFilterTest, CaptionTexts) {
  struct Case {
    float hz;
    char const* value;
    char const* unit;
  };
  // Digits are cut off, not rounded: 999.9 stays 999 Hz and 19999 reads 19.9 kHz.
  for (Case c : {Case{-1.0f, "OFF", ""}, Case{440.0f, "440", "Hz"}, Case{999.9f, "999", "Hz"},
                 Case{1234.0f, "1.2", "kHz"}, Case{1000.0f, "1.0", "kHz"}, Case{17548.8f, "17.5", "kHz"},
                 Case{19999.0f, "19.9", "kHz"}}) {
    char value[16] = "x", unit[16] = "x";
    CEffectCutoffFilter::frequencyText(c.hz, value, unit);
    EXPECT_STREQ(value, c.value) << c.hz;
    EXPECT_STREQ(unit, c.unit) << c.hz;
  }

  CEffectCutoffFilter fx(nullptr, nullptr);
  char name[32], value[32], unit[32];
  struct Param {
    int parameter, type;
    int ok;
    char const *name, *value, *unit;
  };
  for (Param p : {Param{0, 0, 1, "Frequency", "OFF", ""}, Param{1, 0, 1, "Resonance", "", "%"},
                  Param{10, 0, 1, "Type", "LP & HP", ""}, Param{10, 1, 1, "Type", "LP", ""},
                  Param{10, 2, 1, "Type", "HP", ""}, Param{2, 0, 0, "", "", ""}}) {
    fx.setparam(10, p.type);
    // The unknown parameter 2 must empty the texts as well as return 0, which leftover junk would
    // reveal.
    std::strcpy(name, "junk");
    EXPECT_EQ(fx.getparamdetails(p.parameter, name, value, unit), p.ok) << p.parameter;
    EXPECT_STREQ(name, p.name);
    EXPECT_STREQ(value, p.value);
    EXPECT_STREQ(unit, p.unit);
  }
  std::strcpy(value, "kept");
  // Without a name buffer the call fails before it writes to the others.
  EXPECT_EQ(fx.getparamdetails(0, nullptr, value, unit), 0);
  EXPECT_STREQ(value, "kept");
}

}  // namespace
