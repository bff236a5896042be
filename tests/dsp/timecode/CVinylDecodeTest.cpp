#include "dsp/timecode/CVinylDecode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "common/RealtimeCheck.h"
#include "tests/support/RandomSignal.h"
#include "tests/support/ShelvingToneFilter.h"
#include "tests/support/SimpleTimecodeConditions.h"
#include "tests/support/SimpleTimecodeSignal.h"

namespace {

using namespace simpletimecode;

std::unique_ptr<CTimecodeToneFilter> shelves() { return std::make_unique<ShelvingToneFilter>(); }

// A stereo carrier: left sin, right the same a quarter period behind (forwards) or ahead.
std::vector<float> carrier(double hz, int frames, bool rightAhead = false, float peak = 0.5f, long start = 0) {
  std::vector<float> block(2 * static_cast<size_t>(frames));
  double const w = 2.0 * std::numbers::pi * hz / 44100.0;
  for (int k = 0; k < frames; ++k) {
    double const t = static_cast<double>(start + k);
    block[2 * k] = peak * static_cast<float>(std::sin(w * t));
    block[2 * k + 1] = peak * static_cast<float>(std::sin(w * t + (rightAhead ? 0.5 : -0.5) * std::numbers::pi));
  }
  return block;
}

// Runs the decoder on a carrier long enough for its tone filter to settle, then returns the
// speed of one more block.
double settledSpeed(CVinylDecode& decoder, double hz, bool rightAhead = false) {
  std::vector<float> warm = carrier(hz, 4410, rightAhead);
  decoder.process(warm.data(), 4410);
  std::vector<float> block = carrier(hz, 1024, rightAhead, 0.5f, 4410);
  return decoder.process(block.data(), 1024);
}

TEST(CVinylDecodeTest, SpeedAndDirectionOfACarrier) {
  // Crossings fall on whole samples: a period of a whole even number of samples measures
  // exactly, any other within one sample over the block's crossings.
  struct Case {
    double hz;
    bool rightAhead;
    double speed;
    double tolerance;
  } const cases[] = {
      {1575.0, false, 1.0, 1e-12},  // 28 samples per period: half-period e = 14
      {787.5, false, 0.5, 1e-12},
      {1837.5, false, 28.0 / 24.0, 2e-3},  // 24 samples per period
      {2362.5, false, 1.5, 2e-3},
      {1575.0, true, -1.0, 1e-12},
      {1837.5, true, -28.0 / 24.0, 2e-3},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.hz);
    CVinylDecode decoder(shelves());
    EXPECT_NEAR(settledSpeed(decoder, c.hz, c.rightAhead), c.speed, c.tolerance);
  }
}

TEST(CVinylDecodeTest, ToneFilterTakesDownHum) {
  // Mains hum three times the carrier's size would leave the carrier crossing zero only near
  // the hum's own crossings; the decoder's tone filter takes it down first.
  CVinylDecode decoder(shelves());
  for (long start : {0L, 4410L}) {
    std::vector<float> block = carrier(1575.0, 4410, false, 0.5f, start);
    for (int k = 0; k < 4410; ++k)
      block[2 * k] += 1.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 50.0 * (start + k) / 44100.0));
    double const speed = decoder.process(block.data(), 4410);
    if (start > 0) { EXPECT_NEAR(speed, 1.0, 0.01); }
  }
}

TEST(CVinylDecodeTest, RefusesToBeBuiltWithoutAToneFilter) {
  EXPECT_THROW(CVinylDecode decoder(nullptr), std::invalid_argument);
}

TEST(CVinylDecodeTest, QuietBlocksHalveTheSpeed) {
  CVinylDecode decoder(shelves());
  std::vector<float> zeros(2 * 512, 0.0f);
  EXPECT_DOUBLE_EQ(decoder.process(zeros.data(), 512), 0.5);
  EXPECT_DOUBLE_EQ(decoder.process(zeros.data(), 0), 0.25);
  // The level is read after the doubling: a carrier peaking 46 dB down reads -40 dB, one
  // peaking 41 dB down reads -35 dB and is heard.
  std::vector<float> faint = carrier(1575.0, 512, false, std::pow(10.0f, -46.0f / 20.0f));
  EXPECT_DOUBLE_EQ(decoder.process(faint.data(), 512), 0.125);
  std::vector<float> audible = carrier(1575.0, 4410, false, std::pow(10.0f, -41.0f / 20.0f));
  EXPECT_NEAR(decoder.process(audible.data(), 4410), 1.0, 1e-3);
  EXPECT_NEAR(decoder.process(zeros.data(), 0), 0.5, 1e-3);
}

TEST(CVinylDecodeTest, IrregularCarrierGivesZeroButKeepsItsSpeed) {
  CVinylDecode decoder(shelves());
  ASSERT_NEAR(settledSpeed(decoder, 1575.0), 1.0, 1e-9);
  // Noise crosses zero often enough to measure, at intervals far from their mean.
  std::vector<float> noise = randomSignal(2 * 2048, 7, -0.5f, 0.5f);
  EXPECT_EQ(decoder.process(noise.data(), 2048), 0.0);
  double const halved = decoder.process(noise.data(), 0);
  EXPECT_GT(halved, 0.0) << "silence halves the measured speed, not the 0 returned";
  EXPECT_GT(std::fabs(halved - 0.5), 0.05) << "the noise's speed was measured and kept";
}

TEST(CVinylDecodeTest, ReturnsItsInputCentredAndDoubled) {
  for (int frames : {64, 512, 1023, 4410, 9000}) {
    SCOPED_TRACE(frames);
    CVinylDecode decoder(shelves());
    std::vector<float> input = carrier(1575.0, frames);
    for (size_t k = 0; k < input.size(); ++k) input[k] += 0.1f + (k % 2 ? 0.0f : 0.01f * std::sin(0.001f * k));
    std::vector<float> block = input;
    decoder.process(block.data(), frames);
    // One offset for both channels of a block of at most 4410 frames: the unfiltered samples
    // come back, not the filtered ones.
    int const piece = std::min(frames, CVinylDecode::kMaxChunkFrames);
    float const offset = block[0] - 2.0f * input[0];
    for (int k = 0; k < 2 * piece; ++k) ASSERT_NEAR(block[k] - 2.0f * input[k], offset, 1e-5f) << k;
  }
}

// Plays the medium from one sample to another at the given speed, in blocks.
void play(CVinylDecode& decoder, double from, double to, float gain = 1.0f, int blockFrames = 256) {
  Playing playing;
  playing.speed = to > from ? 1.0 : -1.0;
  Player player(playing, from);
  std::vector<float> block(2 * static_cast<size_t>(blockFrames));
  long const total = std::lround(std::fabs(to - from));
  for (long done = 0; done < total; done += blockFrames) {
    int const n = static_cast<int>(std::min<long>(blockFrames, total - done));
    player.render(block.data(), n);
    for (int k = 0; k < 2 * n; ++k) block[k] *= gain;
    decoder.process(block.data(), n);
  }
}

TEST(CVinylDecodeTest, DecodesFramesForwardsAndBackwards) {
  double const gap = kFrameSamples / 2.0;
  CVinylDecode decoder(shelves());
  play(decoder, 300 * kFrameSamples + gap, 304 * kFrameSamples + gap);
  EXPECT_EQ(decoder.position, 304);
  EXPECT_EQ(decoder.previousPosition, 303);
  CVinylDecode backwards(shelves());
  play(backwards, 5000 * kFrameSamples + gap, 4996 * kFrameSamples + gap);
  EXPECT_EQ(backwards.position, 4997);
  EXPECT_EQ(backwards.previousPosition, 4998);
}

TEST(CVinylDecodeTest, TurningBackDiscardsTheHalfWavesCollected) {
  // Forwards through frame 40 into the middle of frame 41's bits, then back over frame 41's
  // start: the half-waves of frame 41 heard forwards must not meet those heard backwards.
  CVinylDecode decoder(shelves());
  double const turn = frameStart(41) + 20 * kHalfWaveSamples;
  play(decoder, frameStart(40) - kFrameSamples / 2.0, turn);
  ASSERT_EQ(decoder.position, 40);
  play(decoder, turn, frameStart(41) - 100 * kHalfWaveSamples);
  EXPECT_EQ(decoder.position, 40);
  EXPECT_EQ(decoder.previousPosition, -1);
}

TEST(CVinylDecodeTest, KeepsReadingWhenTheLevelDrops) {
  // Loud half-waves are told by the left carrier's peak since the last frame; a record turned
  // 12 dB down between frames leaves that peak too high for any half-wave to be loud until the
  // unreadable codes fill the list and the peak is taken again.
  double const gap = kFrameSamples / 2.0;
  CVinylDecode decoder(shelves());
  play(decoder, 20 * kFrameSamples + gap, 22 * kFrameSamples + gap);
  ASSERT_EQ(decoder.position, 22);
  play(decoder, 22 * kFrameSamples + gap, 26 * kFrameSamples + gap, 0.25f);
  EXPECT_EQ(decoder.position, 26);
  EXPECT_EQ(decoder.previousPosition, 25);
}

TEST(CVinylDecodeTest, ProcessingNeitherAllocatesNorLocks) {
  CVinylDecode decoder(shelves());
  Playing playing;
  Player player(playing, 10 * kFrameSamples);
  std::vector<float> block(2 * 20000);
  rtcheck::resetViolations();
  {
    rtcheck::ScopedAudioCallback audioThread;
    for (int frames : {0, 64, 512, 1023, 4410, 4411, 20000, 256}) {
      player.render(block.data(), frames);
      decoder.process(block.data(), frames);
    }
    std::fill(block.begin(), block.end(), 0.0f);
    decoder.process(block.data(), 512);
  }
  EXPECT_EQ(rtcheck::violationCount(), 0u) << rtcheck::firstViolation();
  EXPECT_GE(decoder.position, 10);
}

TEST(CVinylDecodeTest, ConditionTable) {
  std::vector<Condition> const conditions = standardConditions();
  printTableHeader(stdout);
  for (Condition const& c : conditions) {
    Outcome const o = run(c, 24, 512, shelves());
    printTableRow(stdout, c, o);
    double const speed = std::fabs(c.playing.speed);
    bool const asserted = !c.playing.silent && c.playing.noiseDbDown == 0.0 && c.playing.wowDepth == 0.0 &&
                          !c.playing.levelSteps && speed >= 0.92 && speed <= 1.08;
    if (!asserted) continue;
    SCOPED_TRACE(c.name);
    EXPECT_LT(o.maxSpeedError, 0.005);
    EXPECT_EQ(o.rightDirection, 1.0);
    EXPECT_EQ(o.decoded, o.framesPassed);
    EXPECT_EQ(o.invalid, 0);
    EXPECT_EQ(o.wrong, 0);
  }
  std::fflush(stdout);
}

}  // namespace
