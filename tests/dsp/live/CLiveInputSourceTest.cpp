/*
 * Exercises CLiveInputSource with doubles on both sides: a fake deck that records how it is
 * steered, and a decoder double that returns scripted results and records what it was given. A
 * test scripts the decoder, sets the timecode mode, fills the input buffer and calls GetSamples.
 * With timecode off the delivered frames come back; on the vinyl path the deck's audio replaces
 * them while decoded positions and speeds become deck calls. The decoder double's state is shared
 * by the whole program, so it must be reset before each test and before each case of a table.
 */
#include "dsp/live/CLiveInputSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "dsp/live/QVTimecodeDeck.h"
#include "tests/support/TimecodeDecoderDouble.h"

namespace {

// A deck that plays a constant value and records how a live input steers it.
class FakeDeck : public QVAudioSignalSource, public QVTimecodeDeck {
 public:
  void GetSamples(float* samples, int frames) override {
    // Delivered input holds whole numbers, so 0.25 can only have come from the deck.
    for (int i = 0; i < 2 * frames; ++i) samples[i] = 0.25f;
  }
  void GetSamplesShort(short*, int) override {}
  float GetCurrentBPM() override { return 128.0f; }
  int GetCurrentPos() override { return position; }
  int GetLength() override { return length; }
  void BeforeGetSamples(int pass) override { lastPass = pass; }

  int GetMasterTempo() override { return keyLock; }
  void PlayPause(int mode) override { playCalls.push_back(mode); }
  // The move is only recorded. The position stays as the test set it, so a later call sees the
  // deck where it was before.
  void SetPositionAsync(double frames) override { moves.push_back(frames); }
  void SetSpeed(double s) override { speed = s; }

  int position = 0;
  // Ten minutes, or 26,460,000 frames; the vinyl case at 700 s relies on lying beyond this.
  int length = 44100 * 600;
  int keyLock = 0;
  int lastPass = -1;
  std::vector<int> playCalls;
  std::vector<double> moves;
  // Empty until SetSpeed is called, which tells a deck that was never steered from one set to
  // speed 0.
  std::optional<double> speed;
};

class CLiveInputSourceTest : public ::testing::Test {
 protected:
  void SetUp() override { timecodedouble::reset(); }
  timecodedouble::State& decoders() { return timecodedouble::state(); }

  // Fills the input buffer as the audio output would: frame i holds (i, -i).
  static void deliver(CLiveInputSource& input, int frames) {
    // Opposite signs and a rising count make a swapped channel or a shifted frame visible. The
    // buffer must hold the requested frames, so callers stay within 4410, the smallest size it
    // takes.
    float* b = input.inputBuffer();
    for (int i = 0; i < frames; ++i) {
      b[2 * i] = static_cast<float>(i);
      b[2 * i + 1] = -static_cast<float>(i);
    }
  }
};

TEST_F(CLiveInputSourceTest, WithoutDeckAnswersNoTempoPositionOrLength) {
  {
    // The inner scope destroys the source before the decoder's destruction is counted below.
    CLiveInputSource input(nullptr, 4410);
    EXPECT_EQ(input.GetCurrentBPM(), 0.0f);
    EXPECT_EQ(input.GetCurrentPos(), 0);
    EXPECT_EQ(input.GetLength(), -1);
    EXPECT_EQ(input.keyLockState(), 0);
    input.BeforeGetSamples(0);  // nothing to forward to
    EXPECT_EQ(input.timecodeType(), 1);

    // The timecode-vinyl decoder is made for eight buffers at the engine rate, generation 4.
    EXPECT_EQ(decoders().createdLength, 8 * 4410);
    EXPECT_EQ(decoders().createdRate, 44100.0);
    EXPECT_EQ(decoders().generation, 4);
    EXPECT_EQ(decoders().sharpness, 1.0);
    EXPECT_TRUE(decoders().absolute);
  }
  EXPECT_EQ(decoders().destroyed, 1);
}

TEST_F(CLiveInputSourceTest, BufferHoldsAtLeastTheEngineBlock) {
  // Each source is a temporary that is gone at the end of its line, so the created length checked
  // afterwards belongs to the second one.
  EXPECT_EQ(CLiveInputSource(nullptr, 512).inputBufferFrames(), 4410);
  EXPECT_EQ(CLiveInputSource(nullptr, 8000).inputBufferFrames(), 8000);
  EXPECT_EQ(decoders().createdLength, 8 * 8000);
}

TEST_F(CLiveInputSourceTest, TiedDeckIsForwardedAndItsKeyLockCopied) {
  FakeDeck deck;
  deck.keyLock = 1;
  deck.position = 777;
  CLiveInputSource input(&deck, 4410);
  EXPECT_EQ(input.keyLockState(), 1);
  deck.keyLock = 0;
  EXPECT_EQ(input.keyLockState(), 1) << "copied, not read live";
  input.UpdateMasterTempoStateFromOriginalSource();
  EXPECT_EQ(input.keyLockState(), 0);
  EXPECT_EQ(input.GetCurrentBPM(), 128.0f);
  EXPECT_EQ(input.GetCurrentPos(), 777);
  EXPECT_EQ(input.GetLength(), deck.length);
  input.BeforeGetSamples(2);
  EXPECT_EQ(deck.lastPass, 2);
}

TEST_F(CLiveInputSourceTest, WithTimecodeOffHandsOnExactlyTheDeliveredFrames) {
  FakeDeck deck;
  CLiveInputSource input(&deck, 4410);
  // A single frame, an odd count and a full buffer; the 99 in the output exposes any sample left
  // unwritten.
  for (int frames : {1, 333, 4410}) {
    deliver(input, frames);
    std::vector<float> out(2 * frames, 99.0f);
    input.GetSamples(out.data(), frames);
    for (int i = 0; i < frames; ++i) {
      ASSERT_EQ(out[2 * i], static_cast<float>(i)) << frames;
      ASSERT_EQ(out[2 * i + 1], -static_cast<float>(i)) << frames;
    }
  }
  EXPECT_FALSE(deck.speed.has_value()) << "the deck is not steered";
  EXPECT_EQ(decoders().simpleCalls, 0);
}

TEST_F(CLiveInputSourceTest, RequestBeyondTheBufferEndsInSilence) {
  CLiveInputSource input(nullptr, 4410);
  deliver(input, 4410);
  std::vector<float> out(2 * 5000, 99.0f);
  input.GetSamples(out.data(), 5000);
  EXPECT_EQ(out[2 * 4409], 4409.0f);
  // The output started at 99, so the zeros show that the missing 590 frames are actively silenced
  // rather than skipped.
  for (int i = 4410; i < 5000; ++i) ASSERT_EQ(out[2 * i], 0.0f) << i;
}

TEST_F(CLiveInputSourceTest, TimecodeWithoutDeckOnlyCopies) {
  CLiveInputSource input(nullptr, 4410);
  input.SetTimecodeControl(1);
  deliver(input, 64);
  std::vector<float> out(128);
  input.GetSamples(out.data(), 64);
  EXPECT_EQ(out[2 * 63], 63.0f);
  EXPECT_EQ(decoders().lastFrames, 0) << "no decoder runs without a deck to steer";
}

// The timecode-vinyl path: mean of the positive positions, units per second by type, the
// second section, the 0.05 s jump threshold and the deck's length.
TEST_F(CLiveInputSourceTest, VinylPositionsBecomeDeckMoves) {
  struct Case {
    char const* what;
    int type;
    std::vector<double> positions;  // per hop; -1 none
    int deckFrames;
    std::optional<double> expectedMove;
  };
  // Position units per second: 44100 / 512 for type 1 and 44100 / 256 for type 2. Ten seconds at
  // type 1 is 861.328125 units, which must become deck frame 441000.
  double const u1 = 86.1328125, u2 = 172.265625;
  // The second section starts at 760.9 s, which is taken off: 762.9 s becomes 2 s, or frame 88200.
  // The jump threshold of 0.05 s is 2205 frames, so an offset of 2000 leaves the deck alone and
  // 2300 moves it. In the mean, -1 and 0 are left out: (9 + 11) / 2 = 10 s.
  std::vector<Case> cases = {
      {"10 s at type 1", 1, {10 * u1}, 0, 441000.0},
      {"10 s at type 2", 2, {10 * u2}, 0, 441000.0},
      {"mean of positive ones", 1, {-1.0, 9 * u1, 11 * u1, 0.0}, 0, 441000.0},
      {"second section", 1, {(760.9 + 2.0) * u1}, 0, 88200.0},
      {"just at the section start", 1, {760.9 * u1}, 44100, 0.0},
      {"within 0.05 s: no jump", 1, {10 * u1}, 441000 - 2000, std::nullopt},
      {"beyond 0.05 s: jump", 1, {10 * u1}, 441000 - 2300, 441000.0},
      {"past the track's end", 1, {700 * u1}, 0, std::nullopt},
      {"no position decoded", 1, {-1.0, -1.0}, 0, std::nullopt},
  };
  for (Case const& c : cases) {
    timecodedouble::reset();
    // Each hop holds speed, level and position, in that order.
    for (double p : c.positions) decoders().hops.push_back({1.0, 0.5, p});
    FakeDeck deck;
    deck.position = c.deckFrames;
    CLiveInputSource input(&deck, 4410);
    input.SetTimecodeControl(1);
    input.SetTimecodeType(c.type);
    deliver(input, 512);
    std::vector<float> out(1024);
    input.GetSamples(out.data(), 512);
    if (c.expectedMove) {
      // An accepted position brings exactly one move and one start; a rejected one must bring
      // neither.
      ASSERT_EQ(deck.moves.size(), 1u) << c.what;
      EXPECT_NEAR(deck.moves[0], *c.expectedMove, 1.0) << c.what;
      EXPECT_EQ(deck.playCalls, std::vector<int>{1}) << c.what;
    } else {
      EXPECT_TRUE(deck.moves.empty()) << c.what;
      EXPECT_TRUE(deck.playCalls.empty()) << c.what;
    }
  }
}

TEST_F(CLiveInputSourceTest, VinylPathSplitsChannelsAndReplacesInputWithTheDeck) {
  decoders().hops = {{1.0, 0.5, -1.0}};
  FakeDeck deck;
  CLiveInputSource input(&deck, 4410);
  input.SetTimecodeControl(1);
  deliver(input, 300);
  std::vector<float> out(600);
  input.GetSamples(out.data(), 300);
  EXPECT_EQ(decoders().lastFrames, 300);
  // The decoder is offered room for one hop per 32 frames, rounded down: 300 / 32 = 9.
  EXPECT_EQ(decoders().lastCapacity, 300 / 32);
  EXPECT_EQ(decoders().lastLeft, 299.0f);
  EXPECT_EQ(decoders().lastRight, -299.0f);
  EXPECT_EQ(out[2 * 299], 0.25f) << "the deck's audio, not the timecode signal";
}

TEST_F(CLiveInputSourceTest, KeepPositionStartsTheDeckWithoutMovingIt) {
  // This position is 10 s while the deck stands at 0, far beyond the jump threshold, so only the
  // keep-position setting can hold back the move.
  decoders().hops = {{1.0, 0.5, 10 * 86.1328125}};
  FakeDeck deck;
  CLiveInputSource input(&deck, 4410);
  input.SetTimecodeControl(1);
  input.SetKeepPosition(1);
  deliver(input, 512);
  std::vector<float> out(1024);
  input.GetSamples(out.data(), 512);
  EXPECT_EQ(deck.playCalls, std::vector<int>{1});
  EXPECT_TRUE(deck.moves.empty());
}

TEST_F(CLiveInputSourceTest, VinylSpeedIsTheMeanUnlessTheSignalIsTooQuiet) {
  struct Case {
    std::vector<timecodedouble::Hop> hops;
    double expectedSpeed;
  };
  // The level is averaged over the hops before it is compared: 0.03 and 0.02 give 0.025, which
  // still counts, while 0.03 and 0.0199 give 0.02495 and force speed 0. With no hops at all the
  // deck is still told to stop, by a speed of 0.
  for (Case const& c : {Case{{{1.0, 0.5, -1}, {1.2, 0.5, -1}}, 1.1},
                        Case{{{-0.5, 0.03, -1}, {-0.7, 0.02, -1}}, -0.6},  // mean level 0.025
                        Case{{{1.0, 0.03, -1}, {1.0, 0.0199, -1}}, 0.0},   // mean level 0.02495
                        Case{{}, 0.0}}) {
    timecodedouble::reset();
    decoders().hops = c.hops;
    FakeDeck deck;
    CLiveInputSource input(&deck, 4410);
    input.SetTimecodeControl(1);
    std::vector<float> out(1024);
    input.GetSamples(out.data(), 512);
    ASSERT_TRUE(deck.speed.has_value());
    EXPECT_NEAR(*deck.speed, c.expectedSpeed, 1e-9) << c.hops.size();
  }
}

// The simple decoder: positions count 4480-frame blocks; two readings within 2 of each other
// make a position, and only a reading 2 or more away from the last one acted on moves the deck.
TEST_F(CLiveInputSourceTest, SimpleDecoderNeedsTwoAgreeingReadings) {
  // Each reading holds speed and position, and each GetSamples call uses up one. A position of -1
  // stands for a frame that could not be decoded.
  decoders().readings = {{0.9, 5}, {0.9, 6}, {0.9, 7}, {0.9, 20}, {0.9, 21}, {0.9, 22}, {0.9, -1}, {0.9, 30}};
  FakeDeck deck;
  CLiveInputSource input(&deck, 4410);
  input.SetTimecodeControl(1);
  input.SetTimecodeType(0);
  std::vector<float> out(2 * 4410);
  // Copies of the deck's whole move list after each call, so the step that caused a move can be
  // told. The list only grows, so the check after the last call also covers the failed reading
  // before it.
  std::vector<std::vector<double>> movesAfter;
  for (int call = 0; call < 8; ++call) {
    input.GetSamples(out.data(), 4410);
    movesAfter.push_back(deck.moves);
  }
  using V = std::vector<double>;
  EXPECT_EQ(movesAfter[0], V{}) << "a single reading";
  EXPECT_EQ(movesAfter[1], V{6 * 4480.0}) << "5 then 6 agree";
  EXPECT_EQ(movesAfter[2], V{6 * 4480.0}) << "7 is within 2 of the last acted on";
  EXPECT_EQ(movesAfter[3], V{6 * 4480.0}) << "7 then 20 disagree";
  // 20 and 21 agree, and 21 is 15 blocks from the 6 last acted on, so the deck moves to 21 * 4480
  // = 94080.
  EXPECT_EQ(movesAfter[4], (V{6 * 4480.0, 21 * 4480.0}));
  EXPECT_EQ(movesAfter[5], (V{6 * 4480.0, 21 * 4480.0})) << "22 is within 2 of 21";
  EXPECT_EQ(movesAfter[7], (V{6 * 4480.0, 21 * 4480.0})) << "a failed frame breaks agreement";
  EXPECT_EQ(decoders().simpleFrames, 4410);
  EXPECT_EQ(*deck.speed, 0.9) << "the decoder's speed drives the deck";
}

TEST_F(CLiveInputSourceTest, SimpleDecoderIgnoresPositionsPastTheTrack) {
  // These two readings agree, so agreement alone would allow the move; the track length is what
  // must prevent it.
  decoders().readings = {{1.0, 100}, {1.0, 101}};
  FakeDeck deck;
  // The last frame of this track is 452479, so a target equal to the length is already refused.
  deck.length = 101 * 4480;  // the target frame 452480 lies just past the end
  CLiveInputSource input(&deck, 4410);
  input.SetTimecodeControl(1);
  input.SetTimecodeType(-1);
  std::vector<float> out(1024);
  input.GetSamples(out.data(), 512);
  input.GetSamples(out.data(), 512);
  EXPECT_TRUE(deck.moves.empty());
  EXPECT_TRUE(deck.playCalls.empty());
}

}  // namespace
