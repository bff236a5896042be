// The reverb engine's building blocks: delay lines and their resizing, comb and allpass
// sections, the read-back rule for broken values, the prime sizing helpers, the DC cut, the
// deferred diagnostics and the oversampling converter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "dsp/nreverb/nrev/QV_allpass.h"
#include "dsp/nreverb/nrev/QV_comb.h"
#include "dsp/nreverb/nrev/QV_dccut.h"
#include "dsp/nreverb/nrev/QV_delay.h"
#include "dsp/nreverb/nrev/QV_diag.h"
#include "dsp/nreverb/nrev/QV_src.h"
#include "dsp/nreverb/nrev/QV_utils.h"

namespace {

std::vector<float> feedComponents(QV_delay& d, std::vector<float> const& in) {
  std::vector<float> out;
  for (float x : in) out.push_back(d.process(x));
  return out;
}

TEST(QV_delayTest, SizeZeroPassesAndSizeNDelaysByN) {
  QV_diag::setTracing(true);
  testing::internal::CaptureStderr();
  QV_delay pass;
  EXPECT_EQ(feedComponents(pass, {1, 2, 3}), (std::vector<float>{1, 2, 3}));
  QV_delay three;
  three.setsize(3);
  EXPECT_EQ(feedComponents(three, {1, 2, 3, 4, 5}), (std::vector<float>{0, 0, 0, 1, 2}));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "delay::setsize(3)\n");
  QV_diag::setTracing(false);
}

// The sizing lines are traces: a normal start of the application prints none of them.
TEST(QV_diagTest, SizingLinesOnlyWhileTracing) {
  for (bool tracing : {false, true}) {
    QV_diag::setTracing(tracing);
    testing::internal::CaptureStderr();
    QV_delay d;
    d.setsize(7);
    QV_allpass ap;
    ap.setsize(5);
    QV_comb comb;
    comb.setsize(3);
    std::string const printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed, tracing ? "delay::setsize(7)\nallpass::setsize(5)\ncomb::setsize(3)\n" : "");
  }
  QV_diag::setTracing(false);
}

// Samples 1..5 went in; the line of 5 holds them oldest first. A resize keeps them in order
// of age from the front (the newest when it shrinks), zeros after.
TEST(QV_delayTest, ResizeCarriesTheHeldSamplesInOrderOfAge) {
  struct Case {
    long newSize;
    std::vector<float> next;  // what comes out next, fed zeros
  };
  Case const cases[] = {
      {3, {3, 4, 5, 0, 0}},
      {7, {1, 2, 3, 4, 5, 0, 0, 0}},
      {5, {1, 2, 3, 4, 5, 0}},
      {1, {5, 0}},
  };
  testing::internal::CaptureStderr();
  for (Case const& c : cases) {
    QV_delay d;
    d.setsize(5);
    feedComponents(d, {9, 9});  // the write position is no longer at the start of the buffer
    feedComponents(d, {1, 2, 3, 4, 5});
    d.setsize(c.newSize);
    EXPECT_EQ(feedComponents(d, std::vector<float>(c.next.size(), 0.0f)), c.next) << "new size " << c.newSize;
  }
  testing::internal::GetCapturedStderr();
}

TEST(QV_delayTest, ResizeWithinTheCapacityKeepsTheBuffer) {
  testing::internal::CaptureStderr();
  QV_delay d;
  d.reserve(4096);
  d.setsize(441);
  long const capacity = d.capacity();
  for (long size : {882L, 0L, 4096L, 10L}) {
    d.setsize(size);
    EXPECT_EQ(d.capacity(), capacity);
    EXPECT_EQ(d.getsize(), size);
  }
  testing::internal::GetCapturedStderr();
}

TEST(QV_allpassTest, OutputIsTheDelayedSampleMinusTheInput) {
  QV_diag::setTracing(true);
  testing::internal::CaptureStderr();
  QV_allpass ap;
  ap.setsize(2);
  ap.setfeedback(0.5f);
  // buffer: b = stored; stored <- x + 0.5 b; out = b - x.
  std::vector<float> out;
  for (float x : {1.0f, 0.0f, 0.0f, 0.0f, 0.0f}) out.push_back(ap.process(x));
  EXPECT_EQ(out, (std::vector<float>{-1.0f, 0.0f, 1.0f, 0.0f, 0.5f}));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "allpass::setsize(2)\n");
  QV_diag::setTracing(false);
}

TEST(QV_combTest, FeedbackThroughTheDampingFilter) {
  testing::internal::CaptureStderr();
  QV_comb comb;
  comb.setsize(1);
  comb.setfeedback(0.5f);
  comb.setdamp(0.0f);  // no damping: a plain comb of one sample
  std::vector<float> out;
  for (float x : {1.0f, 0.0f, 0.0f, 0.0f}) out.push_back(comb.process(x));
  EXPECT_EQ(out, (std::vector<float>{0.0f, 1.0f, 0.5f, 0.25f}));
  testing::internal::GetCapturedStderr();
}

// A broken value written into a section is read back as 0, so it cannot ring for ever.
TEST(QV_combTest, BrokenValuesReadBackAsZero) {
  float const broken[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::denorm_min(),
                          1e-40f};
  testing::internal::CaptureStderr();
  for (float bad : broken) {
    QV_comb comb;
    comb.setsize(3);
    comb.setfeedback(0.9f);
    comb.setdamp(0.3f);
    QV_allpass ap;
    ap.setsize(3);
    ap.setfeedback(0.7f);
    QV_delay d;
    d.setsize(3);
    comb.process(bad);
    ap.process(bad);
    d.process(bad);
    for (int i = 0; i < 12; ++i) {
      EXPECT_EQ(comb.process(0.0f), 0.0f) << bad;
      EXPECT_EQ(ap.process(0.0f), 0.0f) << bad;
      EXPECT_EQ(d.process(0.0f), 0.0f) << bad;
    }
  }
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(QV_utils::undenormal(-0.0f), 0.0f);
  EXPECT_EQ(QV_utils::undenormal(std::numeric_limits<float>::min()), std::numeric_limits<float>::min());
}

// The bank runs its combs side by side over a block; the sums must be exactly those of each
// comb fed frame by frame, whether the lines are longer than the block or wrap inside it, and a
// broken value must still be dropped.
TEST(QV_combTest, BankOverBlocksEqualsEachCombFrameByFrame) {
  struct Case {
    long sizes[3];
    long block;
  };
  Case const cases[] = {{{2467, 2503, 2753}, 128}, {{5, 7, 3}, 64}, {{1, 2, 1}, 9}, {{97, 211, 53}, 333}};
  testing::internal::CaptureStderr();
  for (Case const& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sizes[0] << " " << c.sizes[1] << " " << c.sizes[2] << ", block " << c.block);
    QV_comb bank[3], single[3];
    for (int k = 0; k < 3; ++k) {
      for (QV_comb* comb : {&bank[k], &single[k]}) {
        comb->setsize(c.sizes[k]);
        comb->setfeedback(0.8f - 0.1f * static_cast<float>(k));
        comb->setdamp(0.2f + 0.25f * static_cast<float>(k));
      }
    }
    std::vector<float> in(3000), sum(in.size());
    for (size_t i = 0; i < in.size(); ++i) in[i] = std::sin(0.01f * static_cast<float>(i)) * (i % 700 < 300);
    in[1234] = std::numeric_limits<float>::quiet_NaN();
    for (size_t done = 0; done < in.size(); done += static_cast<size_t>(c.block)) {
      long const n = std::min(c.block, static_cast<long>(in.size() - done));
      QV_comb::processBank(bank, in.data() + done, sum.data() + done, n);
    }
    for (size_t i = 0; i < in.size(); ++i) {
      float expected = 0.0f;
      for (QV_comb& comb : single) expected += comb.process(in[i]);
      ASSERT_EQ(sum[i], expected) << "frame " << i;
    }
  }
  testing::internal::GetCapturedStderr();
}

// A section over a block must give exactly the numbers of the same section fed frame by frame,
// whether its line is longer than the block or wraps inside it (a line of one sample wraps on
// every frame), and a broken value must still be dropped.
TEST(QV_allpassTest, BlockEqualsFrameByFrame) {
  struct Case {
    long size, block;
  };
  Case const cases[] = {{599, 128}, {37, 128}, {1, 9}, {211, 333}, {64, 64}};
  testing::internal::CaptureStderr();
  for (Case const& c : cases) {
    SCOPED_TRACE(testing::Message() << "size " << c.size << ", block " << c.block);
    QV_allpass block, single;
    for (QV_allpass* ap : {&block, &single}) {
      ap->setsize(c.size);
      ap->setfeedback(0.7f);
    }
    std::vector<float> in(3000);
    for (size_t i = 0; i < in.size(); ++i) in[i] = std::sin(0.01f * static_cast<float>(i)) * (i % 700 < 300);
    in[1234] = std::numeric_limits<float>::quiet_NaN();
    in[1500] = std::numeric_limits<float>::denorm_min();
    std::vector<float> out = in;
    for (size_t done = 0; done < out.size(); done += static_cast<size_t>(c.block))
      block.processBlock(out.data() + done, std::min(c.block, static_cast<long>(out.size() - done)));
    for (size_t i = 0; i < in.size(); ++i) {
      float const expected = single.process(in[i]);
      if (std::isnan(expected)) {
        ASSERT_TRUE(std::isnan(out[i])) << "frame " << i;
      } else {
        ASSERT_EQ(out[i], expected) << "frame " << i;
      }
    }
  }
  testing::internal::GetCapturedStderr();
}

TEST(QV_utilsTest, PrimeTestCountsOneAsPrime) {
  struct Case {
    long n;
    bool prime;
  };
  Case const cases[] = {{1, true}, {2, true}, {3, true}, {4, false}, {9, false}, {25, false},
                        {49, false}, {97, true}, {2467, true}, {2486, false}, {0, false}};
  for (Case const& c : cases) EXPECT_EQ(QV_utils::isPrime(c.n), c.prime) << c.n;
  EXPECT_EQ(QV_utils::nextPrime(2486), 2503);
  EXPECT_EQ(QV_utils::nextPrime(1), 1);
  EXPECT_NEAR(QV_utils::dB2R(-20.0), 0.1, 1e-12);
  EXPECT_NEAR(QV_utils::R2dB(0.5), -6.0206, 1e-4);
}

TEST(QV_dccutTest, ConstantInputDecaysAway) {
  QV_dccut dc;
  dc.setCutOnFreq(8.0f, 44100.0f);
  EXPECT_GT(dc.getCoefficient(), 0.998f);
  EXPECT_LT(dc.getCoefficient(), 1.0f);
  float y = 0.0f;
  for (int i = 0; i < 44100; ++i) y = dc.process(1.0f);
  EXPECT_LT(std::fabs(y), 1e-3f);
}

TEST(QV_diagTest, DeferredLinesWaitForTheFlushInOrder) {
  QV_diag diag;
  testing::internal::CaptureStderr();
  diag.line("now %ld\n", 1);
  diag.setDeferred(true);
  diag.line("later %ld %ld\n", 2, 3);
  diag.line("later %ld\n", 4);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "now 1\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(diag.flush(), 2);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "later 2 3\nlater 4\n");
  for (int i = 0; i < 100; ++i) diag.line("x\n", 0);
  EXPECT_EQ(diag.dropped(), 36u);
  testing::internal::CaptureStderr();
  EXPECT_EQ(diag.flush(), 64);
  testing::internal::GetCapturedStderr();
}

// Level of a round trip through the converter for a low sine, against the sine itself.
double roundTripGain(QV_src& src, long factor) {
  long const frames = 4096;
  std::vector<float> in(frames), over(frames * factor), out(frames);
  for (long i = 0; i < frames; ++i) in[i] = std::sin(2.0 * M_PI * 441.0 * i / 44100.0);
  src.reserve(frames);
  src.usrc(in.data(), in.data(), over.data(), over.data(), frames);
  src.dsrc(over.data(), over.data(), out.data(), out.data(), frames);
  double eIn = 0, eOut = 0;
  for (long i = 1024; i < frames; ++i) {
    eIn += in[i] * in[i];
    eOut += out[i] * out[i];
  }
  return std::sqrt(eOut / eIn);
}

TEST(QV_srcTest, FactorOneCopiesWithoutLatency) {
  QV_diag::setTracing(true);
  testing::internal::CaptureStderr();
  QV_src src;
  EXPECT_EQ(src.setSRCFactor(1, 101), 1);
  std::vector<float> l = {0.1f, -0.2f, 0.3f}, r = {1, 2, 3}, oL(3), oR(3);
  src.usrc(l.data(), r.data(), oL.data(), oR.data(), 3);
  EXPECT_EQ(oL, l);
  EXPECT_EQ(oR, r);
  EXPECT_EQ(src.getLatency(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "libsamplerate: ratio = 1.000000 converter_type = 101\n");
  QV_diag::setTracing(false);
}

TEST(QV_srcTest, EveryKindRoundTripsALowSineAtFactorTwo) {
  struct Case {
    long kind;
    double tolerance;
  };
  // 3: sample-and-hold is an exact round trip; the filtered kinds lose a little; 2 and 4 are
  // libsamplerate's fastest sinc and linear converters.
  Case const cases[] = {{3, 1e-6}, {100, 0.1}, {101, 0.1}, {2, 0.05}, {4, 0.05}};
  testing::internal::CaptureStderr();
  for (Case const& c : cases) {
    QV_src src;
    ASSERT_EQ(src.setSRCFactor(2, c.kind), 2) << c.kind;
    EXPECT_NEAR(roundTripGain(src, 2), 1.0, c.tolerance) << c.kind;
  }
  testing::internal::GetCapturedStderr();
}

TEST(QV_srcTest, LibsamplerateKindReportsItsLatency) {
  testing::internal::CaptureStderr();
  QV_src src;
  src.setSRCFactor(2, 2);
  std::string const log = testing::internal::GetCapturedStderr();
  EXPECT_GT(src.getLatency(), 0);
  EXPECT_NE(log.find("filling SRC:"), std::string::npos) << log;
  EXPECT_NE(log.find("latency: "), std::string::npos) << log;
}

TEST(QV_srcTest, RefusedRatioOrConverterKeepsTheSetting) {
  testing::internal::CaptureStderr();
  QV_src src;
  src.setSRCFactor(2, 3);
  EXPECT_EQ(src.setSRCFactor(300, 3), 2);
  EXPECT_EQ(src.setSRCFactor(2, 77), 2);  // no such libsamplerate converter
  EXPECT_EQ(src.getConverterType(), 3);
  std::string const log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("libsamplerate: Sample rate change out of valid range:300\n"), std::string::npos) << log;
  EXPECT_NE(log.find("src_new(): "), std::string::npos) << log;
}

}  // namespace
