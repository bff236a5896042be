/*
 * Tests the vinyl demodulator from its single steps up to whole signals. Bit operations, symbols
 * and the acceptance of words are called directly with hand-worked values; later tests send
 * generated timecode through the complete path. There the demodulator keeps its direction state
 * from call to call and the generator its place in the timecode, so successive calls on the same
 * pair form one signal and their order matters. The delay ring is tested by itself at the end.
 */
#include "dsp/timecode/CVinylDemodDecode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "dsp/timecode/CTimecodeGenerator.h"
#include "dsp/timecode/MPVT2State.h"
#include "platform/dsp/fftw_complex_fft256.h"

namespace {

// Owns one demodulator state for the length of a test. The member initializer creates it before
// the constructor body sets the generation. Do not copy a Handle: both copies would destruct the
// same state.
struct Handle {
  MPVT2State* s = mpvt2::createNew(4096, 44100.0);
  explicit Handle(int generation) { mpvt2::setVinylGeneration(s, generation); }
  ~Handle() { mpvt2::destruct(s); }
  CVinylDemodDecode& demod() { return *s->demodulator; }
};

// `words`, `metrics` and `positions` hold one entry per hop, valid up to `consumed`. The longest
// run here, 8192 samples in hops of 32, needs 256 of the 512 places.
struct HopOutputs {
  std::vector<long> words = std::vector<long>(512);
  std::vector<double> metrics = std::vector<double>(512), positions = std::vector<double>(512);
  double symbolI[704], symbolQ[704];
  long groups = 0, consumed = 0;
};

// Runs the demodulator straight over generated timecode with the true speed on every hop.
long demodulate(CVinylDemodDecode& d, CTimecodeGenerator& g, double speed, long n, HopOutputs& out,
                double hopSpeed = 0.0, long spread = 0) {
  std::vector<float> l(static_cast<size_t>(n)), r(static_cast<size_t>(n));
  g.render(l.data(), r.data(), n, speed);
  // A `hopSpeed` other than 0 is what the demodulator is told, while the signal still runs at
  // `speed`; this is how a test makes a hop look unusable.
  std::vector<double> speeds(size_t(n / 32 + 1), hopSpeed != 0.0 ? hopSpeed : speed);
  std::vector<long> spreads(speeds.size(), spread);
  return d.DemodSignalAndDecode(l.data(), r.data(), n, speeds.data(), spreads.data(), 44100.0, long(speeds.size()),
                                32, 32, out.symbolI, out.symbolQ, out.groups, out.words.data(), out.metrics.data(),
                                out.positions.data(), out.consumed);
}

}  // namespace

TEST(CVinylDemodDecodeTest, BitOperations) {
  struct Case {
    const char* op;
    int64_t in;
    long width;
    int64_t out;
  };
  // Deinterleaving packs the even bits at the bottom and the odd ones above them. Over 5 bits, 0,
  // 2 and 4 go to 0, 1 and 2, so 0b10101 becomes 0b00111.
  const Case cases[] = {
      {"reverse", 0b0011, 4, 0b1100},
      {"reverse", 1, 18, int64_t(1) << 17},
      {"reverse", 0b10110, 5, 0b01101},
      {"deinterleave", 0b000010, 6, 0b001000},  // odd bit 1 goes to the upper half's start
      {"deinterleave", 0b010000, 6, 0b000100},  // even bit 4 to bit 2
      {"deinterleave", 0b01010, 5, 0b11000},    // odd bits 1, 3 to bits 3, 4 ((5 + 1) / 2 up)
      {"deinterleave", 0b10101, 5, 0b00111},
      {"parity", 0b101, 3, 0},
      {"parity", 0b111, 3, 1},
      {"parity", 0b110, 3, 0},
      {"parity", 0b1, 1, 1},  // below 2 bits, bit 0 itself
      {"parity", 0b10, 1, 0},
  };
  for (const Case& c : cases) {
    int64_t word = c.in, result = -1;
    // The comma keeps the copy under the same condition as the call. Reversing and deinterleaving
    // work in place, whereas the parity check writes to a separate result.
    if (std::string(c.op) == "reverse") CVinylDemodDecode::bit_reverse(&word, 1, c.width), result = word;
    if (std::string(c.op) == "deinterleave") CVinylDemodDecode::bit_deinterleave(&word, 1, c.width), result = word;
    if (std::string(c.op) == "parity") CVinylDemodDecode::bit_parity_check(&word, &result, 1, c.width);
    EXPECT_EQ(result, c.out) << c.op << " " << c.in << " over " << c.width;
  }
}

TEST(CVinylDemodDecodeTest, ChannelWordsUnpackToTheirPositionsAndInversionUndoesXor) {
  Handle h(4);
  // 0 and 131071 are the ends of what 17 bits can hold.
  for (int64_t p : {0L, 1L, 1000L, 65535L, 131071L}) {
    bool agrees = false;
    EXPECT_EQ(h.demod().unpackWord(int64_t(CTimecodeGenerator::channelWord(p)), agrees), p);
    EXPECT_TRUE(agrees) << p;
    h.demod().unpackWord(int64_t(CTimecodeGenerator::channelWord(p) ^ 1), agrees);
    EXPECT_FALSE(agrees) << "a flipped bit fails the parity " << p;
  }
  h.demod().SetBitXOR(true);
  bool agrees = false;
  // The complement also sets the bits above the word, so the mask cuts it back to its 18 bits.
  int64_t inverted = ~int64_t(CTimecodeGenerator::channelWord(1000)) & ((1 << 18) - 1);
  EXPECT_EQ(h.demod().unpackWord(inverted, agrees), 1000);
}

TEST(CVinylDemodDecodeTest, SymbolIsTheCrossSpectrumAtTheBin) {
  Handle h(4);
  platform_dsp::FftwComplexFFT256 fft;
  for (long bin : {2L, 20L, 36L}) {
    for (double phi : {0.0, 0.7, -2.5}) {
      float l[256], r[256], re[256], im[256];
      for (int i = 0; i < 256; ++i) {
        // The bin is a whole number, so the tone fits the 256 samples exactly and does not leak
        // into other bins. The 1.1 is common to both channels and must cancel, leaving only their
        // difference phi.
        l[i] = float(0.3 * std::cos(2.0 * std::numbers::pi * bin * i / 256.0 + 1.1));
        r[i] = float(0.3 * std::cos(2.0 * std::numbers::pi * bin * i / 256.0 + 1.1 - phi));
      }
      // One complex transform takes left as the real and right as the imaginary part. The spectrum
      // of each channel therefore has to be separated from a bin and its mirror, for bin 20 from
      // 20 and 236.
      fft.forward(l, r, re, im);
      double I, Q;
      h.demod().formSymbol(re, im, bin, 0, false, I, Q);
      EXPECT_NEAR(I, std::cos(phi), 1e-4) << bin << " " << phi;
      EXPECT_NEAR(Q, std::sin(phi), 1e-4) << bin << " " << phi;
      h.demod().formSymbol(re, im, bin, 0, true, I, Q);
      EXPECT_NEAR(Q, -std::sin(phi), 1e-4) << "backwards negates Q";
    }
  }
}

TEST(CVinylDemodDecodeTest, SixteenQamLengthFollowsTheAmplitudeRatio) {
  const double cases[][2] = {{0.25, 0.2357022604}, {0.5, 0.4714045208}, {0.75, 0.76274853709},
                             {1.0, 1.05409255339}, {2.0, 1.4142135624}, {4.0, 1.5392135624}};
  // Ratios 0.5, 1 and 2 give the three lengths of points with coordinates of 1/3 and 1: sqrt(2)/3,
  // sqrt(10)/3 and sqrt(2). Values between are interpolated: 0.75 gives (0.4714 + 1.0541) / 2 =
  // 0.7627.
  for (const auto& c : cases) EXPECT_NEAR(CVinylDemodDecode::qamLength(c[0]), c[1], 1e-8) << c[0];

  Handle h(5);  // 16-QAM with fixed amplitude
  platform_dsp::FftwComplexFFT256 fft;
  float l[256], r[256], re[256], im[256];
  for (int i = 0; i < 256; ++i) {
    l[i] = float(0.4 * std::cos(2.0 * std::numbers::pi * 11 * i / 256.0));
    r[i] = float(0.2 * std::cos(2.0 * std::numbers::pi * 11 * i / 256.0));
  }
  fft.forward(l, r, re, im);
  double I, Q;
  h.demod().formSymbol(re, im, 11, 0, false, I, Q);
  EXPECT_NEAR(std::hypot(I, Q), 2.0, 1e-4) << "even symbols take the ratio";
  h.demod().formSymbol(re, im, 11, 1, false, I, Q);
  EXPECT_NEAR(std::hypot(I, Q), 0.5, 1e-4) << "odd symbols its inverse";
  // Without fixed amplitude the odd symbol is not inverted: 0.4 / 0.2 = 2 goes through the length
  // curve as it is.
  h.demod().SetFixedAmplitude(false);
  h.demod().formSymbol(re, im, 11, 1, false, I, Q);
  EXPECT_NEAR(std::hypot(I, Q), CVinylDemodDecode::qamLength(2.0), 1e-4);
}

TEST(CVinylDemodDecodeTest, TableCodeFrameGainsThreeSymbols) {
  // Eight symbols come in at places 0 to 7 and move up by one; places 0, 9 and 10 are then formed
  // from the ratios, hence room for 11.
  double I[11], Q[11], ratios[8] = {2.0, 0.5, 2.0, 1.0, 0.5, 0.5, 1.0, 2.0};
  for (int i = 0; i < 8; ++i) I[i] = i, Q[i] = -i;
  CVinylDemodDecode::extendTableSymbols(I, Q, ratios);
  for (int i = 1; i <= 8; ++i) EXPECT_EQ(I[i], i - 1);
  // a = 1.05, -1.01875, 1.05, 0, -1.01875, -1.01875, 0, 1.05
  double a0 = 1.05, a1 = -1.01875, a2 = 1.05, a5 = -1.01875, a6 = 0.0, a7 = 1.05;
  EXPECT_NEAR(std::atan2(Q[0], I[0]), std::atan2(-a0 - a1, a0 - a1), 1e-12);
  EXPECT_NEAR(std::atan2(Q[10], I[10]), std::atan2(-a6 - a7, a7 - a6), 1e-12);
  // (a4 - a3) / 2 < 0: place 9 is not turned.
  EXPECT_NEAR(std::atan2(Q[9], I[9]), std::atan2(a2 + a5, a2 - a5), 1e-12);
  EXPECT_NEAR(std::hypot(I[9], Q[9]), 1.0, 1e-12);
  ratios[4] = 2.0;  // now a4 > a3: turned by 45 degrees
  // This call shifts the already extended arrays once more. That does no harm here, as place 9
  // depends on the ratios alone.
  CVinylDemodDecode::extendTableSymbols(I, Q, ratios);
  EXPECT_NEAR(std::atan2(Q[9], I[9]), std::atan2(a2 + a5, a2 - a5) + std::numbers::pi / 4.0, 1e-12);
}

TEST(CVinylDemodDecodeTest, WordsBecomePositionsByTheLimitsAndTheMedian) {
  Handle h(4);  // limits 0.45 and 0.9
  CVinylDemodDecode& d = h.demod();
  // A metric under the lower limit is accepted at once. Forwards the position is 1000 + 1 + 0.25,
  // backwards 1000 - 0.25.
  EXPECT_TRUE(d.acceptWord(1000, 0.3, true, 0.25, true));
  EXPECT_DOUBLE_EQ(d.GetPositionVal(), 1001.25);
  EXPECT_TRUE(d.acceptWord(1000, 0.3, true, 0.25, false));
  EXPECT_DOUBLE_EQ(d.GetPositionVal(), 999.75);

  EXPECT_FALSE(d.acceptWord(1000, 1.0, true, 0.25, true)) << "above both limits: median cleared";
  EXPECT_FALSE(d.acceptWord(1000, 0.6, true, 0.25, true)) << "the median needs three values";
  EXPECT_FALSE(d.acceptWord(1001, 0.6, true, 0.25, true));
  // The third value completes the median: the candidates 1001.25, 1002.25 and 1003.25 give
  // 1002.25, and the newest lies 1 away from it.
  EXPECT_TRUE(d.acceptWord(1002, 0.6, true, 0.25, true));
  EXPECT_DOUBLE_EQ(d.GetPositionVal(), 1003.25) << "within 4 of the median: the candidate";
  // The candidate 1101.25 is far off, and the median of 1002.25, 1003.25 and 1101.25 is 1003.25.
  EXPECT_TRUE(d.acceptWord(1100, 0.6, true, 0.25, true));
  EXPECT_DOUBLE_EQ(d.GetPositionVal(), 1003.25) << "far from the median: the median";
  EXPECT_FALSE(d.acceptWord(1000, 0.1, false, 0.25, true)) << "a failed parity is never taken";
}

TEST(CVinylDemodDecodeTest, DecodesGeneratedFramesAndDropsUnusableHops) {
  for (double speed : {1.0, -1.0}) {
    Handle h(4);
    CTimecodeGenerator g(3000.0);
    HopOutputs out;
    ASSERT_EQ(demodulate(h.demod(), g, speed, 8192, out), 0);
    EXPECT_EQ(h.demod().GetDemodState(), speed > 0 ? 3 : -3);
    EXPECT_GT(out.groups, 8);
    bool anyPosition = false;
    for (long i = 0; i < out.consumed; ++i) {
      // Hops without a position hold -1. `anyPosition` keeps the loop from passing when there are
      // no others.
      if (out.positions[size_t(i)] < 0.0) continue;
      anyPosition = true;
      // A frame lasts 512 samples, or 16 hops, at speed 1: hop 160 is expected near 3010 forwards
      // and near 2990 backwards.
      EXPECT_NEAR(out.positions[size_t(i)], 3000.0 + speed * (i * 32) / 512.0, 1.5) << i;
    }
    EXPECT_TRUE(anyPosition);
    // A hop at three times the speed, or with its peak bins spread, is dropped and clears.
    for (auto [hopSpeed, spread] : {std::pair{3.0 * speed, 0L}, std::pair{speed, 3L}}) {
      ASSERT_EQ(demodulate(h.demod(), g, speed, 512, out, hopSpeed, spread), 0);
      EXPECT_EQ(h.demod().GetDemodState(), 0);
      for (long i = 0; i < out.consumed; ++i) {
        EXPECT_EQ(out.words[size_t(i)], -32767);
        EXPECT_EQ(out.metrics[size_t(i)], 10000.0);
        EXPECT_EQ(out.positions[size_t(i)], -1.0);
      }
      // Usable signal again, so the second kind of bad hop also meets a demodulator that has been
      // running.
      ASSERT_EQ(demodulate(h.demod(), g, speed, 8192, out), 0);
    }
  }
}

TEST(CVinylDemodDecodeTest, ReversalNeedsThreeGroupsBeforeDecoding) {
  Handle h(4);
  CTimecodeGenerator g(3000.0);
  HopOutputs out;
  demodulate(h.demod(), g, 1.0, 8192, out);
  ASSERT_EQ(h.demod().GetDemodState(), 3);
  std::vector<long> states;
  long groupsBefore = 0, groupsAfter = 0;
  for (int i = 0; i < 24; ++i) {
    // Read before the call, so that the call which arrives at -3 still counts its groups as
    // before.
    bool reached = h.demod().GetDemodState() == -3;
    demodulate(h.demod(), g, -1.0, 128, out);
    if (states.empty() || states.back() != h.demod().GetDemodState()) states.push_back(h.demod().GetDemodState());
    (reached ? groupsAfter : groupsBefore) += out.groups;
  }
  EXPECT_EQ(states, (std::vector<long>{-1, -2, -3}));
  EXPECT_EQ(groupsBefore, 1) << "only the group that reached -3 is decoded";
  EXPECT_GT(groupsAfter, 0);
}

TEST(CVinylDemodDecodeTest, RefusesMoreSamplesThanHops) {
  Handle h(4);
  std::vector<float> l(1024), r(1024);
  std::vector<double> speeds(64, 1.0), metrics(64), positions(64);
  std::vector<long> spreads(64, 0), words(64);
  double I[704], Q[704];
  long groups = 0, consumed = 0;
  // 1024 samples are 32 hops of 32, one more than the 31 offered, and the call is refused.
  EXPECT_EQ(h.demod().DemodSignalAndDecode(l.data(), r.data(), 1024, speeds.data(), spreads.data(), 44100.0, 31, 32,
                                           32, I, Q, groups, words.data(), metrics.data(), positions.data(), consumed),
            -1);
  EXPECT_EQ(h.demod().DemodSignalAndDecode(l.data(), r.data(), 1024, speeds.data(), spreads.data(), 44100.0, 32, 32,
                                           32, I, Q, groups, words.data(), metrics.data(), positions.data(), consumed),
            0);
  EXPECT_EQ(consumed, 32);
}

TEST(CZinvStereoTest, DelaysStoresAndReadsBack) {
  CZinvStereo ring(8);
  float l[20], r[20], ol[20], orr[20];
  // The right channel is the negative of the left, so swapped channels would show.
  for (int i = 0; i < 20; ++i) l[i] = float(i + 1), r[i] = -float(i + 1);
  ring.DelayIt(l, r, ol, orr, 20);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(ol[i], i < 8 ? 0.0f : float(i - 7));
    EXPECT_EQ(orr[i], i < 8 ? 0.0f : -float(i - 7));
  }
  // The write index is at 20 % 8 = 4; offset 0 reads the oldest sample, 13.
  ring.GetState(ol, orr, 20, 0);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(ol[i], float(13 + i));
  // Offset 6 starts at 13 + 6 = 19; after 20 the ring goes round to 13.
  ring.GetState(ol, orr, 3, 6);
  EXPECT_EQ(ol[0], 19.0f);
  EXPECT_EQ(ol[2], 13.0f) << "reads wrap";
  // One sample fewer than the ring holds is refused.
  EXPECT_EQ(ring.SetState(l, r, 7), -1);
  EXPECT_EQ(ring.SetState(l, r, 8), 0);
}
