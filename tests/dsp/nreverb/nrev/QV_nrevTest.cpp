// The reverb network as a listener meets it: delay-line sizes at 44100 Hz, the decay the room
// size asks for, pre-delay, width, the mono sum at the input, in-place processing, and a
// broken input value that must not poison the tail.
#include "dsp/nreverb/nrev/QV_nrev.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "dsp/nreverb/nrev/QV_diag.h"
#include "tests/dsp/nreverb/DecayTime.h"

namespace {

// Builds a reverb at 44100 Hz without oversampling and swallows what the set-up prints. Call it
// before a test starts its own stderr capture, because gtest allows only one at a time.
std::unique_ptr<QV_nrev> engine44k(float roomSeconds = 1.0f) {
  testing::internal::CaptureStderr();
  auto e = std::make_unique<QV_nrev>();
  e->setOSFactor(1, 101);
  e->setSampleRate(44100.0f);
  e->setroomsize(roomSeconds);
  testing::internal::GetCapturedStderr();
  return e;
}

struct ReverbStereo {
  std::vector<float> l, r;
  explicit ReverbStereo(size_t n) : l(n, 0.0f), r(n, 0.0f) {}
};

// Feeds the input through in blocks, the last one shorter when the length is no multiple of the
// block. The engine keeps its tail between calls, so a test that reuses one must mute it before
// the next run.
ReverbStereo runReverb(QV_nrev& e, ReverbStereo in, long block = 512) {
  long const n = static_cast<long>(in.l.size());
  ReverbStereo out(in.l.size());
  for (long done = 0; done < n; done += block) {
    long const k = std::min(block, n - done);
    e.processreplace(in.l.data() + done, in.r.data() + done, out.l.data() + done, out.r.data() + done, k);
  }
  return out;
}

// Frame of the first sample that is not exactly zero, or -1 for a silent signal.
long firstNonZero(std::vector<float> const& v) {
  for (size_t i = 0; i < v.size(); ++i)
    if (v[i] != 0.0f) return static_cast<long>(i);
  return -1;
}

TEST(QV_nrevTest, SizesAt44100Hz) {
  auto e = engine44k();
  long const combL[] = {2467, 2753, 3217, 3533, 3877, 4127};
  long const combR[] = {2503, 2777, 3251, 3557, 3907, 4153};
  long const apL[] = {599, 197, 67, 101, 97, 73, 67, 53, 37};
  long const apR[] = {619, 223, 89, 127, 113, 97, 89, 71, 59};
  for (int i = 0; i < QV_nrev::kCombs; ++i) {
    EXPECT_EQ(e->combL(i).getsize(), combL[i]) << i;
    EXPECT_EQ(e->combR(i).getsize(), combR[i]) << i;
  }
  for (int i = 0; i < QV_nrev::kAllpasses; ++i) {
    EXPECT_EQ(e->allpassL(i).getsize(), apL[i]) << i;
    EXPECT_EQ(e->allpassR(i).getsize(), apR[i]) << i;
  }
  // The scaled length is cut to a whole number, 13 * 1.7199 = 22.36 giving 22, and never falls
  // below one sample.
  EXPECT_EQ(e->f_(13, 44100.0f / 25641.0f), 22);
  EXPECT_EQ(e->f_(0, 1.7f), 1);
}

TEST(QV_nrevTest, CombFeedbackFollowsTheRoomSize) {
  auto e = engine44k(2.0f);
  for (int i = 0; i < QV_nrev::kCombs; ++i) {
    // A comb loses 60 dB over the room size when each trip round its line multiplies by g. For the
    // line of 2467 samples and 2 seconds, g = 10^(-3 * 2467 / 88200), about 0.824.
    double const g = std::pow(10.0, -3.0 * e->combL(i).getsize() / (2.0 * 44100.0));
    EXPECT_NEAR(e->combL(i).getfeedback(), g, 1e-6);
  }
  // Put into the formula, a negative room size would give a gain above 1 and an infinite one a
  // gain of exactly 1, so the tail would grow or never fade. Such values must switch the feedback
  // off.
  for (float bad : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    e->setroomsize(bad);
    for (int i = 0; i < QV_nrev::kCombs; ++i) EXPECT_EQ(e->combR(i).getfeedback(), 0.0f) << bad;
  }
}

TEST(QV_nrevTest, ImpulseDecaysInAboutTheRoomSize) {
  for (float room : {1.0f, 2.05f}) {
    auto e = engine44k(room);
    // The dry impulse would dominate the energy curve from which the decay time is read, so only
    // the wet signal is measured.
    e->setdryr(0.0f);
    e->setdamp(0.3f);
    e->setdamp2(0.3f);
    ReverbStereo in(static_cast<size_t>(44100 * room * 2));
    in.l[0] = 1.0f;
    double const t60 = t60Seconds(runReverb(*e, in).l);
    EXPECT_GT(t60, 0.6 * room) << room;
    EXPECT_LT(t60, 1.4 * room) << room;
  }
}

TEST(QV_nrevTest, PreDelayHoldsBackTheWetPathOnly) {
  auto e = engine44k();
  QV_diag::setTracing(true);
  testing::internal::CaptureStderr();
  // With the dry path silent, the first non-zero output is the onset of the reverberation, not the
  // impulse at frame 0.
  e->setdryr(0.0f);
  ReverbStereo in(6000);
  in.l[0] = 1.0f;
  e->setPreDelay(0.0f);
  long const onset = firstNonZero(runReverb(*e, in).l);
  ASSERT_GT(onset, 0);
  struct Case {
    float ms;
    long frames;
  };
  // The delay in frames is cut to a whole number: 1 ms is 44.1 frames and becomes 44.
  for (Case c : {Case{10.0f, 441}, Case{20.0f, 882}, Case{1.0f, 44}}) {
    // Empties the network, or the tail of the previous run would sound from the first frame and
    // hide the new onset.
    e->mute();
    e->setPreDelay(c.ms);
    EXPECT_EQ(e->getInitialDelay(), c.frames);
    EXPECT_EQ(firstNonZero(runReverb(*e, in).l), onset + c.frames) << c.ms;
  }
  // A negative initial delay holds back the dry path instead.
  e->mute();
  e->setInitialDelay(-100);
  e->setdryr(1.0f);
  e->setwetr(0.0f);
  EXPECT_EQ(firstNonZero(runReverb(*e, in).l), 100);
  std::string const log = testing::internal::GetCapturedStderr();
  // Tracing is shared by the whole program, so it goes off again before the next test.
  QV_diag::setTracing(false);
  EXPECT_NE(log.find("revbase::setInitialDelay(441) delayW(441))\n"), std::string::npos);
  EXPECT_NE(log.find("revbase::setInitialDelay(-100) delayD(100))\n"), std::string::npos);
}

TEST(QV_nrevTest, WidthSetsHowMuchOfTheOtherSideIsHeard) {
  auto e = engine44k();
  e->setwetr(0.5f);
  e->setwidth(1.0f);
  EXPECT_EQ(e->getwet2(), 0.0f);
  EXPECT_EQ(e->getwet1(), 0.5f);
  // Width 0: both outputs carry the same blend of the two wet sides.
  e->setwidth(0.0f);
  // The impulse is on the left only, so any dry signal would make the outputs differ whatever the
  // width.
  e->setdryr(0.0f);
  ReverbStereo in(8000);
  in.l[0] = 1.0f;
  ReverbStereo const narrow = runReverb(*e, in);
  EXPECT_EQ(narrow.l, narrow.r);
  // Both widths must start from an empty network, otherwise the narrow run's tail would mix into
  // the wide one.
  e->mute();
  e->setwidth(1.0f);
  ReverbStereo const wide = runReverb(*e, in);
  EXPECT_NE(wide.l, wide.r);
}

// The network hears the sum of the channels: a centred signal and the same signal doubled on
// the left alone give the same wet output.
TEST(QV_nrevTest, MonoInputFeedsTheNetworkTwice) {
  auto a = engine44k();
  auto b = engine44k();
  a->setdryr(0.0f);
  b->setdryr(0.0f);
  ReverbStereo centred(9000), left(9000);
  // Both inputs sum to 2 * sin(0.1 * i). Doubling a float is exact, so the wet outputs can be
  // compared for equality.
  for (size_t i = 0; i < 100; ++i) {
    centred.l[i] = centred.r[i] = std::sin(0.1f * i);
    left.l[i] = 2.0f * std::sin(0.1f * i);
  }
  ReverbStereo const x = runReverb(*a, centred), y = runReverb(*b, left);
  EXPECT_EQ(x.l, y.l);
  EXPECT_EQ(x.r, y.r);
}

TEST(QV_nrevTest, InPlaceMatchesSeparateArraysOverBlockSizes) {
  ReverbStereo in(9000);
  for (size_t i = 0; i < in.l.size(); ++i) {
    in.l[i] = std::sin(0.013f * i) * 0.5f;
    in.r[i] = std::cos(0.029f * i) * 0.5f;
  }
  auto reference = engine44k();
  ReverbStereo const expected = runReverb(*reference, in, 9000);
  // Results must not depend on where blocks end. 333 does not divide 9000, so that run closes with
  // a block of 9 frames.
  for (long block : {64L, 512L, 1024L, 333L}) {
    auto e = engine44k();
    ReverbStereo buf = in;
    for (long done = 0; done < 9000; done += block) {
      long const k = std::min(block, 9000 - done);
      e->processreplace(buf.l.data() + done, buf.r.data() + done, buf.l.data() + done, buf.r.data() + done, k);
    }
    EXPECT_EQ(buf.l, expected.l) << block;
    EXPECT_EQ(buf.r, expected.r) << block;
  }
  auto e = engine44k();
  ReverbStereo buf = in;
  // A block of zero frames must leave the buffer as it was.
  e->processreplace(buf.l.data(), buf.r.data(), buf.l.data(), buf.r.data(), 0);
  EXPECT_EQ(buf.l, in.l);
}

TEST(QV_nrevTest, BrokenInputDoesNotPoisonTheTail) {
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    auto e = engine44k();
    ReverbStereo in(20000);
    in.l[0] = bad;
    in.l[1] = 1.0f;
    ReverbStereo const out = runReverb(*e, in);
    bool finite = true, heard = false;
    // Starts at frame 1 because the broken value itself may pass through at frame 0. The check for
    // a heard sample keeps an all-zero output from counting as a pass.
    for (size_t i = 1; i < out.l.size(); ++i) {
      finite = finite && std::isfinite(out.l[i]) && std::isfinite(out.r[i]);
      heard = heard || out.l[i] != 0.0f;
    }
    EXPECT_TRUE(finite) << bad;
    EXPECT_TRUE(heard) << bad;
  }
}

TEST(QV_nrevTest, OversampledNetworkStillReverberates) {
  for (long kind : {3L, 101L}) {
    auto e = engine44k();
    testing::internal::CaptureStderr();
    // Changing the factor on an engine already set up must resize the lines by itself; the sample
    // rate is not set again.
    e->setOSFactor(2, kind);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(e->getOSFactor(), 2);
    // The line is sized for the doubled rate: 1433 * 3.4398 = 4929.2, cut to 4929, and the next
    // prime is 4931.
    EXPECT_EQ(e->combL(0).getsize(), QV_utils::nextPrime(long(1433 * (88200.0f / 25641.0f))));
    e->setdryr(0.0f);
    ReverbStereo in(12000);
    in.l[0] = 1.0f;
    ReverbStereo out(12000);
    e->processreplace(in.l.data(), in.r.data(), out.l.data(), out.r.data(), 4410);
    e->processreplace(in.l.data() + 4410, in.r.data() + 4410, out.l.data() + 4410, out.r.data() + 4410, 4410);
    double energy = 0;
    for (float v : out.l) energy += v * v;
    EXPECT_GT(energy, 1e-6) << kind;
    // A block of 4410 frames takes 8820 samples at factor two, so the work buffers must hold at
    // least that many.
    EXPECT_GE(e->getWaveSize(), 8820);
  }
}

TEST(QV_nrevTest, RearOutputsOfTheFourOutputForm) {
  auto e = engine44k();
  e->setdryr(0.0f);
  ReverbStereo in(9000), front(9000), rear(9000);
  in.l[0] = 1.0f;
  e->processreplace(in.l.data(), in.r.data(), front.l.data(), front.r.data(), rear.l.data(), rear.r.data(), 9000);
  // A second, fresh engine gives the two-output result. Asking for rear outputs must not change
  // the front ones by a single bit.
  auto two = engine44k();
  two->setdryr(0.0f);
  ReverbStereo const frontOnly = runReverb(*two, in, 9000);
  EXPECT_EQ(front.l, frontOnly.l);
  EXPECT_EQ(front.r, frontOnly.r);
  EXPECT_NE(firstNonZero(rear.l), -1);
  EXPECT_NE(firstNonZero(rear.r), -1);
}

}  // namespace
