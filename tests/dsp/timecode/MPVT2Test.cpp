/*
 * Tests the whole timecode decoder through its mpvt2 functions, from stereo samples to a speed,
 * level and position per hop. A generator renders the signal, the decoder processes it, and output
 * arrays prefilled with a marker value show which entries were written. The hop count travels both
 * ways: the caller puts in the room available and reads back the hops reported, so it has to be
 * set again before a reused array is passed in. Other cases check the settings each vinyl
 * generation applies, the absence of allocation and locking while processing, and the window
 * tables.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "common/RealtimeCheck.h"
#include "dsp/timecode/CTimecodeGenerator.h"
#include "dsp/timecode/MPVT2State.h"
#include "dsp/timecode/TimecodeWindows.h"

namespace {

// Owns one decoder state for the length of a test. The generation is set right after creation,
// since it configures the stages that processing relies on. Pass it by reference: a copy would
// destruct the same state twice.
struct MpvtHandle {
  MPVT2State* s;
  explicit MpvtHandle(int generation = 4, int length = 4096) : s(mpvt2::createNew(length, 44100.0)) {
    mpvt2::setVinylGeneration(s, generation);
    mpvt2::setCutoffSharpness(s, 1.0);
  }
  ~MpvtHandle() { mpvt2::destruct(s); }
};

// Each array has eight entries beyond the stated capacity, so a write past the end lands in
// checked memory. The fill of -7 cannot be mistaken for a result, not even for the -1 that means
// no position.
struct Outputs {
  std::vector<double> speeds, levels, positions;
  long count;
  explicit Outputs(long capacity, double fill = -7.0)
      : speeds(size_t(capacity + 8), fill), levels(size_t(capacity + 8), fill), positions(size_t(capacity + 8), fill),
        count(capacity) {}
};

// Renders the next n samples and decodes them in one call. On entry out.count is the capacity;
// afterwards it is whatever the decoder left there.
long run(MpvtHandle& h, CTimecodeGenerator& g, long n, Outputs& out, double speed = 1.0) {
  std::vector<float> l(static_cast<size_t>(n)), r(static_cast<size_t>(n));
  g.render(l.data(), r.data(), n, speed);
  return mpvt2::processBuffer(h.s, l.data(), r.data(), n, out.speeds.data(), out.levels.data(), out.positions.data(),
                              &out.count);
}

}  // namespace

TEST(MPVT2Test, NotReadyOrNoCapacityLeavesOutputsAlone) {
  MpvtHandle h;
  CTimecodeGenerator g(100.0);
  Outputs warm(16 * 32);
  run(h, g, 16 * 512, warm);  // decoding is under way
  // Cleared only after 8192 samples have been decoded, so the untouched outputs come from the flag
  // and not from a decoder that has nothing to report yet.
  h.s->ready = false;
  Outputs out(16);
  EXPECT_EQ(run(h, g, 512, out), 0);
  EXPECT_EQ(out.count, 16) << "the count is an output too";
  for (double v : out.speeds) EXPECT_EQ(v, -7.0);
  h.s->ready = true;

  MpvtHandle fresh;
  Outputs none(0);
  for (int i = 0; i < 16; ++i) run(fresh, g, 512, none);
  EXPECT_EQ(none.count, 0);
  // Even with a capacity of zero the arrays hold their eight spare entries, so this loop does
  // check something.
  for (size_t i = 0; i < none.speeds.size(); ++i) {
    EXPECT_EQ(none.speeds[i], -7.0);
    EXPECT_EQ(none.positions[i], -7.0);
  }
  EXPECT_EQ(fresh.s->demodulator->GetDemodState(), 0) << "no demodulation without room for a hop";
}

TEST(MPVT2Test, BypassGenerationReportsUnitSpeedAndLevel) {
  for (long n : {512L, 1000L, 31L}) {
    MpvtHandle h(6);
    CTimecodeGenerator g(100.0);
    Outputs out(64);
    run(h, g, n, out, 0.3);
    // At least one hop is reported even for a buffer shorter than a hop: 512 samples give 16, 1000
    // give 31, and 31 give 1 instead of 0. The signal is rendered at speed 0.3, so a reading of
    // 1.0 shows that it is not being measured.
    EXPECT_EQ(out.count, std::max(n / 32, 1L)) << n;
    for (long i = 0; i < out.count; ++i) {
      EXPECT_EQ(out.speeds[size_t(i)], 1.0);
      EXPECT_EQ(out.levels[size_t(i)], 1.0);
    }
  }
}

TEST(MPVT2Test, AbsoluteModeOffGivesNoPositions) {
  MpvtHandle h;
  mpvt2::setAbsoluteMode(h.s, false);
  CTimecodeGenerator g(100.0);
  for (int block = 0; block < 40; ++block) {
    Outputs out(16);
    run(h, g, 512, out);
    // The hops are still written, with -1 in place of the fill value, so a caller can tell "no
    // position" from "not written".
    for (long i = 0; i < out.count; ++i) EXPECT_EQ(out.positions[size_t(i)], -1.0);
  }
}

// One buffer much longer than the decoder's hop arrays: every hop is reported and positions
// keep coming, through the internal chunks.
TEST(MPVT2Test, LongBuffersAreWorkedThroughInChunks) {
  // The decoder is created for 512 samples and then given 44100 at once, which makes 1378 hops.
  MpvtHandle h(4, 512);
  CTimecodeGenerator g(500.0);
  long n = 44100;
  Outputs out(n / 32);
  run(h, g, n, out);
  EXPECT_EQ(out.count, n / 32);
  long decoded = 0, last = -1;
  for (long i = 0; i < out.count; ++i)
    if (out.positions[size_t(i)] >= 0.0) ++decoded, last = i;
  EXPECT_GT(decoded, 60);
  // Forty hops are 1280 samples, or two and a half frames, so decoding must have gone on to the
  // end of the buffer.
  EXPECT_GT(last, out.count - 40);
  // At unit speed a frame lasts 512 samples, or 16 hops. A last position at hop 1370 should read
  // 500 + 85.6, give or take 1.5 frames.
  EXPECT_NEAR(out.positions[size_t(last)], 500.0 + last * 32 / 512.0, 1.5);
  EXPECT_NEAR(out.speeds[size_t(out.count - 1)], 1.0, 0.01);
  EXPECT_EQ(out.speeds[size_t(out.count)], -7.0) << "nothing past the reported hops";
}

TEST(MPVT2Test, ProcessingNeitherAllocatesNorLocks) {
  MpvtHandle h;
  CTimecodeGenerator g(100.0);
  std::vector<float> l(4096), r(4096);
  Outputs out(128);
  g.render(l.data(), r.data(), 4096, 1.0);
  // Reset after the buffers are allocated and the signal is rendered, so that only the processing
  // calls count.
  rtcheck::resetViolations();
  for (int i = 0; i < 20; ++i) {
    rtcheck::ScopedAudioCallback audio;
    // The previous call overwrote the count, so the full room of 4096 / 32 = 128 hops is given
    // again.
    out.count = 128;
    mpvt2::processBuffer(h.s, l.data(), r.data(), 4096, out.speeds.data(), out.levels.data(), out.positions.data(),
                         &out.count);
  }
  // Checked outside the audio scope, where the test framework itself may allocate.
  EXPECT_EQ(rtcheck::violationCount(), 0u) << rtcheck::firstViolation();
}

TEST(MPVT2Test, GenerationsConfigureEveryStage) {
  // One generation's expected settings. The rows below are filled in by position, so a field added
  // or moved here must be added or moved in every row.
  struct Row {
    int generation;
    long delay, stages, hop, levelMedian;
    double scaler, cutoff;
    std::vector<long> bins;
    bool reversed, interleaved, fixedAmplitude, parity;
    long constellation, kind, relax, width, deciStages, targetFFT;
    double fresh, median, minRatio, maxRatio;
    long spread;
    bool bypass, hasTrellis;
  };
  const Row rows[] = {
      {0, 256, 1, 16, 5, 0.125, 100, {17, 20, 23, 26, 29, 32, 35, 38, 41, 44}, false, true, false, false, 8, 3, 3, 17,
       1, 512, 0.2, 0.6, 0.25, 2.5, 2, false, true},
      {2, 256, 1, 16, 3, 1.0 / 12.0, 200, {2, 5, 8, 16, 19, 22, 25, 28, 31, 34}, false, true, false, false, 8, 3, 3,
       17, 1, 512, 0.2, 0.6, 0.25, 2.5, 2, false, true},
      {4, 128, 0, 32, 3, 1.0 / 7.0, 250, {2, 5, 8, 11, 17, 20, 23, 26, 30, 33, 36}, true, true, false, true, 8, 4, 2,
       18, 1, 512, 0.45, 0.9, 0.25, 2.5, 2, false, true},
      {5, 128, 0, 32, 5, 1.0 / 14.0, 200, {2, 5, 8, 11, 17, 20, 23, 26}, false, true, true, true, 16, 4, 2, 20, 0,
       256, 0.2, 0.6, 0.4, 2.0, 2, false, true},
      {6, 128, 0, 32, 3, 1.0 / 111.0, 250, {231, 234, 237, 240, 243}, false, false, true, true, 16, 4, 2, 11, 1, 512,
       0.45, 0.9, 0.25, 2.5, 3, true, true},
      {7, 128, 0, 32, 3, 2.0 / 3.0, 250, {27, 24, 21, 18, 12, 9, 6, 3}, true, false, false, true, 8, 5, 2, 18, 1, 512,
       0.45, 0.9, 0.25, 2.5, 3, true, true},
      {9, 128, 0, 32, 3, 1.0 / 111.0, 250, {231, 228, 225, 222, 219}, false, false, false, true, 16, 4, 2, 8, 1, 512,
       0.45, 0.9, 0.25, 2.5, 3, true, true},
  };
  // One handle through the generations in order, so that the switches a generation leaves
  // alone carry over (6 turns bypass and fixed amplitude on, 7 keeps bypass, turns amplitude off).
  MpvtHandle h(0);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.generation);
    mpvt2::setVinylGeneration(h.s, row.generation);
    const CVinylFreqTrack& t = *h.s->freqTracker;
    const CVinylDemodDecode& d = *h.s->demodulator;
    EXPECT_TRUE(h.s->ready);
    EXPECT_EQ(h.s->generation, row.generation);
    EXPECT_EQ(h.s->inputDelay->GetStateLen(), row.delay);
    EXPECT_EQ(t.GetDecimationStages(), row.stages);
    EXPECT_EQ(t.GetHopSize(), row.hop);
    EXPECT_EQ(t.GetLevelMedianLength(), row.levelMedian);
    EXPECT_DOUBLE_EQ(t.GetFreqScaler(), row.scaler);
    // The shelf runs after decimation, so its tap depends on the reduced rate. Generation 0 has
    // one stage: 22050 Hz with a cutoff of 100 Hz gives a tangent of 0.01425 and a tap of about
    // -0.9719.
    double r = 44100.0 / double(1 << row.stages), tn = std::tan(std::numbers::pi * row.cutoff / r);
    EXPECT_NEAR(t.GetShelfTap(), (tn - 1.0) / (tn + 1.0), 1e-12);
    // Compares count and order as well as values: generations 7 and 9 list their bins from high to
    // low.
    EXPECT_EQ(std::vector<long>(d.GetSpecialBins(), d.GetSpecialBins() + d.GetNumSpecialBins()), row.bins);
    EXPECT_EQ(d.IsBitReversed(), row.reversed);
    EXPECT_FALSE(d.IsBitXOR());
    EXPECT_EQ(d.IsBitInterleaved(), row.interleaved);
    EXPECT_EQ(d.IsFixedAmplitude(), row.fixedAmplitude);
    EXPECT_EQ(d.IsParityCheck(), row.parity);
    EXPECT_EQ(d.GetTCMConstellation(), row.constellation);
    EXPECT_EQ(d.GetTCMKind(), row.kind);
    EXPECT_EQ(d.trellis() != nullptr, row.hasTrellis);
    EXPECT_EQ(d.GetTCMRelaxPeriod(), row.relax);
    EXPECT_EQ(d.GetTCMBitWidth(), row.width);
    EXPECT_EQ(d.GetDeciNumStages(), row.deciStages);
    EXPECT_EQ(d.GetTargetFFTSize(), row.targetFFT);
    EXPECT_EQ(d.GetMaxErrMetric(0), row.fresh);
    EXPECT_EQ(d.GetMaxErrMetric(1), row.median);
    EXPECT_EQ(d.GetMinResampRatio(), row.minRatio);
    EXPECT_EQ(d.GetMaxResampRatio(), row.maxRatio);
    EXPECT_EQ(d.GetBinSpreadLimit(), row.spread);
    EXPECT_EQ(h.s->trackerBypass, row.bypass);
  }
  // An unknown generation changes nothing but the ready flag.
  mpvt2::setVinylGeneration(h.s, 12);
  EXPECT_TRUE(h.s->ready);
  EXPECT_EQ(h.s->generation, 9);
  // 8 is the bit width from the generation 9 row, so the refused call left the demodulator's
  // settings in place too.
  EXPECT_EQ(h.s->demodulator->GetTCMBitWidth(), 8);
}

TEST(MPVT2Test, ModulatorPairIsAHannWeightedBin) {
  float c[128], s[128];
  timecodewindows::modulatorPair(20, c, s);
  for (int i : {0, 1, 17, 64, 100, 127}) {
    // The window divides by 128, not 127, so it is zero at index 0 and peaks at exactly 1 at index
    // 64. There bin 20 has a cosine of 1, which makes c[64] 1/128 and s[64] zero.
    double w = (1.0 - std::cos(2.0 * std::numbers::pi * i / 128.0)) / 2.0;
    EXPECT_NEAR(c[i], std::cos(2.0 * std::numbers::pi * 20 * i / 128.0) * w / 128.0, 1e-8) << i;
    EXPECT_NEAR(s[i], std::sin(2.0 * std::numbers::pi * 20 * i / 128.0) * w / 128.0, 1e-8) << i;
  }
  EXPECT_EQ(timecodewindows::hann256()[128], 1.0f);
  EXPECT_EQ(timecodewindows::hann128()[0], 0.0f);
}
