/*
 * Runs the effect base class through small test effects whose output can be worked out sample by
 * sample, and compares each processed buffer with a dry copy taken beforehand. Processing is in
 * place, so that copy has to be made before the call. A starting effect fades in over its first
 * block, so tests that need a settled mix play one block first and measure afterwards. The last
 * two tests check real-time behaviour: one looks for violations inside an audio callback scope,
 * the other changes the mix and running state from a second thread.
 */
#include "dsp/effects/CEffect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/RealtimeCheck.h"
#include "tests/dsp/ConcurrentRun.h"
#include "tests/dsp/effects/TestEffects.h"
#include "tests/dsp/effects/EffectSignals.h"

namespace {

using Block = std::vector<float>;

// Interleaved stereo where even indices (left) rise from start and odd ones (right) fall. With
// start 0.01, sample 2 is 0.012 and sample 3 is 0.007. The pattern repeats after 500 samples, and
// different start values make blocks distinguishable.
Block ramp(int frames, float start = 0.01f) {
  Block b(2 * static_cast<size_t>(frames));
  for (size_t i = 0; i < b.size(); ++i) b[i] = start + 0.001f * static_cast<float>(i % 500) * (i % 2 ? -1.0f : 1.0f);
  return b;
}

TEST(CEffectTest, DryWetMixTable) {
  struct Case {
    float wet;
    bool processed;  // false: the block stays as it was
    float processedShare;
  };
  // The pair 0.97 and 0.98 brackets the point where a high mix counts as fully wet: 0.97 still
  // blends, while 0.98 gives the same result as 1. A negative mix behaves like 0 and leaves the
  // effect stopped.
  for (Case c : {Case{0.0f, false, 0}, Case{-0.5f, false, 0}, Case{0.98f, true, 1.0f}, Case{1.0f, true, 1.0f},
                 Case{0.97f, true, 0.97f}, Case{0.5f, true, 0.5f}, Case{0.01f, true, 0.01f}}) {
    SCOPED_TRACE(c.wet);
    GainTestEffect fx;
    fx.setdrywetmix(c.wet);
    Block fadeIn = ramp(64);  // a starting effect fades in over its first block
    fx.processDryWet(framesOf(fadeIn), 64, 120.0f);
    Block block = ramp(64);
    Block const dry = block;
    fx.processDryWet(framesOf(block), 64, 120.0f);
    EXPECT_EQ(fx.isRunning(), c.processed);
    for (size_t i = 0; i < block.size(); ++i) {
      // Same formula as GainTestEffect. A dry sample of 0.012 becomes 0.274 wet, and an even mix
      // of the two gives 0.143.
      float const wet = 2.0f * dry[i] + 0.25f;
      float const expected = c.processed ? c.processedShare * wet + (1.0f - c.processedShare) * dry[i] : dry[i];
      // Untouched and fully wet blocks must match exactly, because no blending may round them.
      // Blended ones get a small tolerance.
      if (!c.processed || c.processedShare == 1.0f)
        ASSERT_EQ(block[i], expected) << i;
      else
        ASSERT_NEAR(block[i], expected, 1e-6f) << i;
    }
  }
}

TEST(CEffectTest, DryWetToZeroStopsAndARestartBeginsSilent) {
  DelayTestEffect fx(8);
  fx.setdrywetmix(0.5f);
  Block first = ramp(32, 0.5f);
  fx.processDryWet(framesOf(first), 32, 0.0f);  // fills the delay line
  ASSERT_TRUE(fx.isRunning());

  // At 0 the effect fades out over one block, and the next one stops it.
  fx.setdrywetmix(0.0f);
  Block fadeOut = ramp(32, 0.4f);
  Block const fadeOutDry = fadeOut;
  fx.processDryWet(framesOf(fadeOut), 32, 0.0f);
  EXPECT_TRUE(fx.isRunning());
  // Index 62 is the left sample of frame 31, the last of the 32, where the wet share has reached
  // zero.
  EXPECT_EQ(fadeOut[62], fadeOutDry[62]) << "dry on the last frame";
  // The first frame still carries some of the delayed signal, so the mix did not drop at once.
  EXPECT_NE(fadeOut[0], fadeOutDry[0]);
  Block during = ramp(32, 0.3f);
  Block const untouched = during;
  fx.processDryWet(framesOf(during), 32, 0.0f);
  EXPECT_FALSE(fx.isRunning());
  EXPECT_EQ(during, untouched);

  fx.setdrywetmix(0.5f);
  Block again = ramp(32, 0.2f);
  Block const dry = again;
  fx.processDryWet(framesOf(again), 32, 0.0f);
  EXPECT_TRUE(fx.isRunning());
  // The first 8 frames come out of an emptied line: the effect fading in adds nothing older
  // to the dry signal.
  for (int i = 0; i < 8; ++i) {
    // The wet share climbs linearly to the mix of 0.5 over 32 frames: 0.015625 on frame 0 and
    // 0.125 on frame 7. As the emptied line puts out zeros for 8 frames, just the dry part
    // remains, scaled by one minus that share.
    float const wet = 0.5f * static_cast<float>(i + 1) / 32.0f;
    for (int c = 0; c < 2; ++c) EXPECT_FLOAT_EQ(again[2 * i + c], (1.0f - wet) * dry[2 * i + c]) << i;
  }
}

TEST(CEffectTest, DryWetBlocksLargerThanTheScratchBufferMatchSmallBlocks) {
  // One call of this length exceeds the limit several times over and ends on a partial piece.
  int const total = 3 * kMaxEffectFrames + 123;
  Block input = ramp(total);
  for (float wet : {0.5f, 1.0f}) {
    DelayTestEffect whole(1000), pieces(1000);
    whole.setdrywetmix(wet);
    pieces.setdrywetmix(wet);
    // Both effects finish their fade-in on identical 64-frame blocks. Without this, the fade would
    // stretch over the whole signal in one and over 777 frames in the other, and the outputs could
    // not be equal.
    Block fadeIn = ramp(64), alsoFadeIn = fadeIn;
    whole.processDryWet(framesOf(fadeIn), 64, 0.0f);
    pieces.processDryWet(framesOf(alsoFadeIn), 64, 0.0f);
    Block a = input, b = input;
    whole.processDryWet(framesOf(a), total, 0.0f);
    for (int done = 0; done < total; done += 777) pieces.processDryWet(framesOf(b) + done, std::min(777, total - done), 0.0f);
    EXPECT_EQ(a, b) << wet;
  }
}

// The knob thrown between nearly dry and fully wet on every block: the output of a sine never
// steps further from one frame to the next than the sine itself does plus an even share of
// the move, at every block size.
TEST(CEffectTest, AFastDryWetSweepNeverStepsTheSound) {
  double const amplitude = 0.5, hz = 440.0;
  // Largest change of the sine between two frames, taken from its slope at the zero crossing:
  // about 0.0313 here.
  double const sineStep = 2.0 * M_PI * hz / 44100.0 * amplitude;
  for (int block : {64, 441, 4096}) {
    SCOPED_TRACE(block);
    InvertTestEffect fx;
    int const blocks = 12;
    Block s(2 * static_cast<size_t>(block * blocks));
    for (size_t j = 0; j < s.size(); ++j)
      s[j] = static_cast<float>(amplitude * std::sin(2.0 * M_PI * hz * static_cast<double>(j / 2) / 44100.0));
    for (int b = 0; b < blocks; ++b) {
      fx.setdrywetmix(b % 2 == 0 ? 0.05f : 1.0f);
      fx.processDryWet(framesOf(s) + b * block, block, 0.0f);
    }
    double largest = 0.0;
    // Two samples back is the previous frame of the same channel. Starting at 2 and running over
    // the whole signal also covers the joins between blocks.
    for (size_t j = 2; j < s.size(); ++j) largest = std::max(largest, std::fabs(double(s[j]) - s[j - 2]));
    // The inverted share moves the output by twice the mix's step per frame.
    double const bound = sineStep + 2.0 * amplitude * 0.95 / block;
    // For 64-frame blocks the bound is about 0.0313 + 0.0148 = 0.0462. The extra one percent
    // absorbs float rounding.
    EXPECT_LT(largest, bound * 1.01);
  }
}

TEST(CEffectTest, NormalProcessingFollowsParameterZero) {
  GainTestEffect fx;
  Block block = ramp(16);
  Block const dry = block;
  fx.processNormal(framesOf(block), 16, 0.0f);
  EXPECT_FALSE(fx.isRunning());
  EXPECT_EQ(block, dry);

  fx.setparam(0, 1);
  fx.processNormal(framesOf(block), 16, 0.0f);
  EXPECT_TRUE(fx.isRunning());
  // Index 3 lies in frame 1 of the first block after switching on, and it is already fully
  // processed: this path has no fade-in.
  EXPECT_EQ(block[3], 2.0f * dry[3] + 0.25f);

  fx.setparam(0, 0);
  Block off = dry;
  fx.processNormal(framesOf(off), 16, 0.0f);
  EXPECT_FALSE(fx.isRunning());
  EXPECT_EQ(off, dry);
  // The count shows that the two blocks played with parameter 0 at zero never reached process().
  EXPECT_EQ(fx.calls, 1);
}

TEST(CEffectTest, KnobToBeatMaps) {
  struct Case {
    float (*map)(float);
    float x;
    float beats;
  };
  // The values sit on both sides of the borders between equal knob zones: three, five and seven of
  // them. A border value belongs to the lower zone, so 0.2 gives 1 beat and 0.21 gives 2. One
  // seventh is about 0.14286, hence the pair 0.142 and 0.143.
  Case const cases[] = {
      {mapParamToBeats1_2__2, 0.0f, 0.5f},    {mapParamToBeats1_2__2, 0.333f, 0.5f},
      {mapParamToBeats1_2__2, 0.334f, 1.0f},  {mapParamToBeats1_2__2, 0.666f, 1.0f},
      {mapParamToBeats1_2__2, 0.667f, 2.0f},  {mapParamToBeats1__16, 0.2f, 1.0f},
      {mapParamToBeats1__16, 0.21f, 2.0f},    {mapParamToBeats1__16, 0.4f, 2.0f},
      {mapParamToBeats1__16, 0.6f, 4.0f},     {mapParamToBeats1__16, 0.8f, 8.0f},
      {mapParamToBeats1__16, 0.81f, 16.0f},   {mapParamToBeats1_4__16, 0.1f, 0.25f},
      {mapParamToBeats1_4__16, 0.142f, 0.25f}, {mapParamToBeats1_4__16, 0.143f, 0.5f},
      {mapParamToBeats1_4__16, 0.285f, 0.5f}, {mapParamToBeats1_4__16, 0.3f, 1.0f},
      {mapParamToBeats1_4__16, 0.428f, 1.0f}, {mapParamToBeats1_4__16, 0.5f, 2.0f},
      {mapParamToBeats1_4__16, 0.571f, 2.0f}, {mapParamToBeats1_4__16, 0.6f, 4.0f},
      {mapParamToBeats1_4__16, 0.714f, 4.0f}, {mapParamToBeats1_4__16, 0.8f, 8.0f},
      {mapParamToBeats1_4__16, 0.857f, 8.0f}, {mapParamToBeats1_4__16, 0.858f, 16.0f},
  };
  for (Case const& c : cases) EXPECT_EQ(c.map(c.x), c.beats) << c.x;
}

TEST(CEffectTest, ProcessingAllocatesAndLocksNothing) {
  DelayTestEffect fx(100);
  fx.setdrywetmix(0.5f);
  Block block = ramp(512);
  fx.processDryWet(framesOf(block), 512, 0.0f);
  // Counting starts after the first block, so start-up work is not held against the effect.
  rtcheck::resetViolations();
  {
    rtcheck::ScopedAudioCallback callback;
    for (int i = 0; i < 50; ++i) {
      // The mix takes a new value on every pass, so ramps to and from zero and fully wet blocks
      // all run inside the checked scope.
      fx.setdrywetmix(i % 3 == 0 ? 0.0f : (i % 3 == 1 ? 0.5f : 1.0f));
      fx.processDryWet(framesOf(block), 512, 0.0f);
    }
  }
  EXPECT_EQ(rtcheck::violationCount(), 0u) << rtcheck::lastViolation();
}

TEST(CEffectTest, MixAndRunningChangesFromAnotherThread) {
  DelayTestEffect fx(300);
  Block const input = ramp(512);
  Block block;
  runWithControlThread(
      2000,
      [&](int) {
        block = input;
        fx.processDryWet(framesOf(block), 512, 120.0f);
      },
      [&](int step) {
        fx.setdrywetmix(static_cast<float>(step % 5) * 0.25f);
        // The periods 5, 7, 11 and 13 share no factor, so mix changes, starts, stops and clears
        // meet in many combinations.
        if (step % 7 == 0) fx.start();
        if (step % 11 == 0) fx.stop();
        if (step % 13 == 0) fx.clear();
      });
  // The result depends on how the threads interleave, so the last block is checked for finite
  // values and not for exact ones.
  for (float v : block) ASSERT_TRUE(std::isfinite(v));
}

}  // namespace
