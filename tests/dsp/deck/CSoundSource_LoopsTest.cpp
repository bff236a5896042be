// Loops in 64ths of a beat, saved loops and beat jumps on a deck whose beat is 22050 frames.
// The renderer's side of a loop is driven frame by frame through runLoopAtFrame, the way the
// renderer calls it, so that passes and exits can be counted exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "dsp/deck/CSoundSource.h"
#include "tests/dsp/ConcurrentRun.h"
#include "tests/dsp/deck/DeckControlSupport.h"
#include "tests/dsp/deck/LoadedDeck.h"

using namespace deck_test;

namespace {

// Plays `frames` frames at speed 1 through the loop step; returns the wraps seen.
int playThroughLoop(CSoundSource& deck, double& pos, int frames) {
  DeckProbe probe(deck);
  int wraps = 0;
  for (int i = 0; i < frames; ++i) {
    pos += 1.0;
    int const before = probe.published().loops.passes;
    probe.runLoopAtFrame(pos);
    if (probe.published().loops.passes > before) ++wraps;
  }
  return wraps;
}

}  // namespace

TEST(CSoundSourceLoopsTest, LoopInLengthRoundsThroughTheFastLogarithm) {
  struct Case {
    int from, to;
    int64_t sixteenths;
  };
  for (Case c : {Case{0, 0, 2}, Case{1, 1, 1}, Case{2, 2, 2}, Case{3, 3, 4}, Case{4, 8, 8}, Case{9, 15, 16},
                 Case{16, 32, 32}, Case{33, 63, 64}, Case{64, 64, 128}}) {
    for (int n = c.from; n <= c.to; ++n) EXPECT_EQ(CSoundSource::loopInSixteenths(n), c.sixteenths) << n;
  }
}

TEST(CSoundSourceLoopsTest, LoopInAndOutMakesThePowerOfTwoLoopElapsed) {
  OpenDeck f;
  CSoundSource& deck = *f.deck;
  f.moveTo(100000);
  ASSERT_EQ(deck.DoLoopInEnd(), 1);
  EXPECT_EQ(DeckProbe(deck).state().loops.inPending, 1);
  EXPECT_EQ(DeckProbe(deck).state().loops.current.start, 100000);  // no beat mark near: the play head
  EXPECT_EQ(deck.GetCurrentLoopSize(), -1);
  // 5/16 of a beat later: half a beat.
  f.moveTo(100000 + 5 * OpenDeck::kBeat / 16.0);
  ASSERT_EQ(deck.DoLoopInEnd(), 1);
  EXPECT_EQ(DeckProbe(deck).state().loops.inPending, 0);
  EXPECT_EQ(deck.GetCurrentLoopSize(), OpenDeck::kBeat / 2);
  EXPECT_EQ(DeckProbe(deck).state().loops.current.end, 100000 + OpenDeck::kBeat / 2 - 1);
  EXPECT_EQ(deck.GetLoopSizeIn64Divisions(), 32);
  // A third press halves the loop.
  EXPECT_EQ(deck.DoLoopInEnd(), 16);
  EXPECT_EQ(DeckProbe(deck).state().loops.next.frames(), OpenDeck::kBeat / 2 - OpenDeck::kBeat / 4);

  // A loop-in near a beat mark starts on the mark; a loop that would pass the end is refused.
  deck.ExitLoop(1);
  f.markBeatAt(deck.GetLength() - 30000);
  f.moveTo(deck.GetLength() - 29000);
  ASSERT_EQ(deck.DoLoopInEnd(), 1);
  EXPECT_EQ(DeckProbe(deck).state().loops.current.start, deck.GetLength() - 30000);
  f.moveTo(deck.GetLength() - 2000);
  EXPECT_EQ(deck.DoLoopInEnd(), 0);
  EXPECT_EQ(DeckProbe(deck).state().loops.active, 0);
}

TEST(CSoundSourceLoopsTest, FixedLoopSnapsToTheBeatAndTheSameSizeLeavesIt) {
  OpenDeck f;
  CSoundSource& deck = *f.deck;
  f.markBeatAt(441000);
  f.moveTo(441100);
  ASSERT_EQ(deck.DoLoopFixed(64, true), 1);
  EXPECT_EQ(DeckProbe(deck).state().loops.current.start, 441000);
  EXPECT_EQ(DeckProbe(deck).state().loops.current.end, 441000 + 22049);
  EXPECT_EQ(deck.GetCurrentLoopSize(), 22050);
  EXPECT_EQ(DeckProbe(deck).loopStateChanged(), 1);

  // Without the snap the loop starts at the play head.
  deck.ExitLoop(1);
  ASSERT_EQ(deck.DoLoopFixed(64, false), 1);
  EXPECT_EQ(DeckProbe(deck).state().loops.current.start, 441100);
  // The same size again: a whole-beat loop is left at the renderer's next frame.
  ASSERT_EQ(deck.DoLoopFixed(64, false), 1);
  EXPECT_TRUE(DeckProbe(deck).state().loops.exitRequested);
  double pos = 441200;
  DeckProbe(deck).runLoopAtFrame(pos);
  EXPECT_EQ(DeckProbe(deck).state().loops.active, 0);
  EXPECT_EQ(DeckProbe(deck).state().loops.last.frames(), 22050);

  // Another size while a loop plays is a pending change of its end.
  ASSERT_EQ(deck.DoLoopFixed(64, false), 1);
  ASSERT_EQ(deck.DoLoopFixed(128, false), 1);
  EXPECT_TRUE(DeckProbe(deck).state().loops.changePending);
  EXPECT_EQ(DeckProbe(deck).state().loops.next.end, 441100 + 44099);
  EXPECT_EQ(DeckProbe(deck).state().loops.current.end, 441100 + 22049);
  pos = 441300;
  DeckProbe(deck).runLoopAtFrame(pos);
  EXPECT_EQ(DeckProbe(deck).state().loops.current.end, 441100 + 44099);
  EXPECT_FALSE(DeckProbe(deck).state().loops.changePending);

  // Past the end of the track: refused.
  deck.ExitLoop(1);
  f.moveTo(deck.GetLength() - 1000);
  EXPECT_EQ(deck.DoLoopFixed(64, false), 0);
  EXPECT_EQ(DeckProbe(deck).state().loops.active, 0);
}

TEST(CSoundSourceLoopsTest, InstantLoopEndsAtThePlayHeadAndResizesFromItsStart) {
  OpenDeck f;
  CSoundSource& deck = *f.deck;
  f.moveTo(100000.25);
  ASSERT_EQ(deck.DoInstantLoopFixed(64), 1);
  EXPECT_EQ(DeckProbe(deck).state().loops.current.end, 100000);
  EXPECT_EQ(DeckProbe(deck).state().loops.current.start, 100000 - 22050);
  // Another size keeps the end and moves the start, through the renderer.
  ASSERT_EQ(deck.DoInstantLoopFixed(32), 1);
  EXPECT_TRUE(DeckProbe(deck).state().loops.changePending);
  EXPECT_EQ(DeckProbe(deck).state().loops.next.end, 100000);
  EXPECT_EQ(DeckProbe(deck).state().loops.next.start, 100000 - 11025 + 1);
  EXPECT_EQ(DeckProbe(deck).state().loops.next.frames(), 11025);
  EXPECT_EQ(DeckProbe(deck).state().loops.current.start, 100000 - 22050);
  // Near the start of the track the loop starts at frame 0.
  deck.ExitLoop(1);
  f.moveTo(1000.25);
  ASSERT_EQ(deck.DoInstantLoopFixed(64), 1);
  EXPECT_EQ(DeckProbe(deck).state().loops.current.start, 0);
  EXPECT_EQ(deck.GetCurrentLoopSize(), 1001);
}

TEST(CSoundSourceLoopsTest, ShortLoopChangesAndExitsOnlyOnAWholeBeatOfPasses) {
  OpenDeck f;
  CSoundSource& deck = *f.deck;
  f.moveTo(200000);
  ASSERT_EQ(deck.DoLoopFixed(32, false), 1);  // half a beat: every second pass is a beat
  double pos = 200000;
  EXPECT_EQ(playThroughLoop(deck, pos, 3 * 11025), 3);
  deck.ExitLoop(0);
  EXPECT_TRUE(DeckProbe(deck).state().loops.exitRequested);
  EXPECT_EQ(DeckProbe(deck).state().loops.active, 1);
  int wraps = 0;
  for (int i = 0; i < 3 * 11025 && DeckProbe(deck).state().loops.active != 0; ++i) wraps += playThroughLoop(deck, pos, 1);
  EXPECT_EQ(wraps, 1);  // left right after the 4th pass
  EXPECT_EQ(DeckProbe(deck).state().loops.active, 0);
  EXPECT_NEAR(pos, 200000, 2);

  // A resize of a quarter-beat loop waits for the pass count to reach a beat.
  ASSERT_EQ(deck.DoLoopFixed(16, false), 1);
  pos = 200000;
  playThroughLoop(deck, pos, 5512 + 10);  // one pass
  EXPECT_EQ(deck.ResizeLoop(5512), 32);
  playThroughLoop(deck, pos, 2 * 5512);
  EXPECT_TRUE(DeckProbe(deck).state().loops.changePending);
  playThroughLoop(deck, pos, 5512);
  EXPECT_FALSE(DeckProbe(deck).state().loops.changePending);
  EXPECT_EQ(deck.GetCurrentLoopSize(), 11024);
}

TEST(CSoundSourceLoopsTest, ResizeAndMoveRulesAndThePausedDeck) {
  OpenDeck f;
  CSoundSource& deck = *f.deck;
  f.moveTo(300000);
  ASSERT_EQ(deck.DoLoopFixed(4, false), 1);  // 1/16 beat: 1378 frames
  f.moveTo(300200);
  EXPECT_EQ(deck.ResizeLoop(-689), 0);       // 2/64 would be too short
  EXPECT_EQ(deck.ResizeLoop(-300), 4);       // still 4/64 once rounded
  // A paused deck inside the loop takes the change at the next callback.
  EXPECT_TRUE(DeckProbe(deck).state().loops.changePending);
  EXPECT_EQ(deck.ResizeLoop(100), 0);  // one change at a time
  f.render();
  EXPECT_FALSE(DeckProbe(deck).state().loops.changePending);
  EXPECT_EQ(deck.GetCurrentLoopSize(), 1078);

  // Moves keep the length, may not leave the track, and are taken like resizes.
  EXPECT_EQ(deck.MoveLoop(-300001), 0);
  EXPECT_EQ(deck.MoveLoop(deck.GetLength()), 0);
  f.moveTo(300600);
  ASSERT_EQ(deck.MoveLoop(500), 1);
  f.render();
  EXPECT_EQ(DeckProbe(deck).state().loops.current.start, 300500);
  EXPECT_EQ(deck.GetCurrentLoopSize(), 1078);
  // The play head outside the moved loop: the change waits for the play head.
  ASSERT_EQ(deck.MoveLoop(5000), 1);
  f.render();
  EXPECT_TRUE(DeckProbe(deck).state().loops.changePending);
  EXPECT_EQ(DeckProbe(deck).state().loops.current.start, 300500);

  // A resize by nothing does not leave a change pending for ever.
  deck.ExitLoop(1);
  ASSERT_EQ(deck.DoLoopFixed(64, false), 1);
  ASSERT_NE(deck.ResizeLoop(0), 0);
  double pos = 300010;
  DeckProbe(deck).runLoopAtFrame(pos);
  EXPECT_NE(deck.ResizeLoop(1000), 0);
}

TEST(CSoundSourceLoopsTest, SlipRollLeavesThePlayHeadWhereTheTrackWouldBe) {
  OpenDeck f(30 * 44100);  // the track goes on past 1,030,000, where the roll leaves the play head
  CSoundSource& deck = *f.deck;
  deck.setLoopMode(1);
  f.moveTo(500000);
  ASSERT_EQ(deck.DoLoopFixed(512, true), 1);  // in slip mode: an 8-beat roll ending here
  EXPECT_EQ(DeckProbe(deck).state().loops.current.end, 500000);
  EXPECT_EQ(DeckProbe(deck).state().loops.current.start, 500000 - 8 * 22050);
  double pos = 500000;
  int const played = 3 * 8 * 22050 + 1234;
  EXPECT_EQ(playThroughLoop(deck, pos, played), 4);
  deck.ExitLoop(0);
  DeckProbe(deck).runLoopAtFrame(pos);
  EXPECT_EQ(DeckProbe(deck).state().loops.active, 0);
  EXPECT_NEAR(pos, 500000 + played, 5);
  EXPECT_EQ(DeckProbe(deck).state().loops.slipSum, 0);
}

TEST(CSoundSourceLoopsTest, ExitRequestLeftOverDoesNotEndTheNextLoop) {
  OpenDeck f;
  CSoundSource& deck = *f.deck;
  f.moveTo(100000);
  ASSERT_EQ(deck.DoLoopFixed(16, false), 1);
  DeckProbe(deck).edit([&](TDeckState& s) { s.loops.passes = 1; });
  deck.ExitLoop(0);  // waits for the pass count
  deck.BackToTop();  // leaves at once
  f.moveTo(200000);
  ASSERT_EQ(deck.DoLoopFixed(16, false), 1);
  double pos = 200001;
  DeckProbe(deck).runLoopAtFrame(pos);
  EXPECT_EQ(DeckProbe(deck).state().loops.active, 1);
}

TEST(CSoundSourceLoopsTest, ReLoopAndSavedLoops) {
  OpenDeck f;
  CSoundSource& deck = *f.deck;
  EXPECT_EQ(deck.ReLoop(), 0);  // nothing left since the open
  f.moveTo(100000);
  ASSERT_EQ(deck.DoLoopFixed(64, false), 1);
  deck.ExitLoop(1);
  f.moveTo(400000);
  ASSERT_EQ(deck.ReLoop(), 1);
  EXPECT_EQ(DeckProbe(deck).state().loops.current.start, 100000);
  EXPECT_EQ(deck.GetCurrentLoopSize(), 22050);
  EXPECT_EQ(deck.GetCurrentPos(), 400000);  // the renderer's wrap brings it in

  // An empty slot stores the active loop; recalling it elsewhere plays it; the same button
  // on the playing loop leaves it.
  deck.SaveOrRecallLoopNo(2);
  EXPECT_EQ(deck.GetLoopNoStart(2), 100000);
  EXPECT_EQ(DeckProbe(deck).state().loops.saved[2].end, 122049);
  deck.ExitLoop(1);
  deck.SaveOrRecallLoopNo(2);
  EXPECT_EQ(DeckProbe(deck).state().loops.active, 1);
  EXPECT_EQ(DeckProbe(deck).state().loops.current.end, 122049);
  EXPECT_EQ(DeckProbe(deck).state().transport.playing, 1);
  deck.SaveOrRecallLoopNo(2);
  EXPECT_TRUE(DeckProbe(deck).state().loops.exitRequested);
  deck.PlayPause(0);

  // Slots out of range, and a stored loop that does not fit this track, are ignored.
  deck.ExitLoop(1);
  deck.SetLoopNo(5, 1, 2);
  EXPECT_EQ(deck.GetLoopNoStart(5), -1);
  EXPECT_EQ(deck.GetLoopNoStart(-1), -1);
  deck.SetLoopNo(0, deck.GetLength() - 10, deck.GetLength() + 40000);
  deck.SaveOrRecallLoopNo(0);
  EXPECT_EQ(DeckProbe(deck).state().loops.active, 0);
}

TEST(CSoundSourceLoopsTest, BeatJumpsArePostedAndWrapInsideALoop) {
  OpenDeck f;
  CSoundSource& deck = *f.deck;
  f.moveTo(100000);
  deck.SkipBeatNext();
  EXPECT_EQ(DeckProbe(deck).state().transport.position, 100000);  // the renderer takes it
  f.render();
  EXPECT_EQ(DeckProbe(deck).state().transport.position, 122050);
  // Jumps before the next callback add up.
  deck.SkipBarPrev();
  deck.SkipBeatPrev();
  f.render();
  EXPECT_EQ(DeckProbe(deck).state().transport.position, 122050 - 5 * 22050);

  // A reversed deck jumps the other way; the start of the track is not passed.
  f.moveTo(30000);
  DeckProbe(deck).edit([&](TDeckState& s) { s.transport.desiredSpeed = -1.0; });
  deck.SkipBeatNext();
  f.render();
  EXPECT_EQ(DeckProbe(deck).state().transport.position, 7950);
  DeckProbe(deck).edit([&](TDeckState& s) { s.transport.desiredSpeed = 1.0; });
  deck.SkipBeatPrev();
  f.render();
  EXPECT_EQ(DeckProbe(deck).state().transport.position, 7950);

  // Inside a 4-beat loop the last beat jumps on to the first.
  f.moveTo(200000);
  ASSERT_EQ(deck.DoLoopFixed(256, false), 1);
  f.moveTo(200000 + 3 * 22050 + 100);
  deck.SkipBeatNext();
  f.render();
  EXPECT_EQ(DeckProbe(deck).state().transport.position, 200000 + 101);
  deck.SkipBeatPrev();
  f.render();
  EXPECT_EQ(DeckProbe(deck).state().transport.position, 200000 + 88199 - (22050 - 101));  // wraps back to the last beat
  // A loop of a beat or less blocks jumps.
  deck.ExitLoop(1);
  ASSERT_EQ(deck.DoLoopFixed(64, false), 1);
  double const before = DeckProbe(deck).state().transport.position;
  deck.SkipBeatNext();
  f.render();
  EXPECT_EQ(DeckProbe(deck).state().transport.position, before);
}

// Through the renderer: what a listener hears.

TEST(CSoundSourceLoopsTest, RenderedLoopRepeatsTheSameAudioEveryPass) {
  LoadedDeck f;
  ASSERT_TRUE(f.load(10 * 44100, sine(441.7)));
  f.setTempo(120.0f);  // a beat of 22050 frames
  CSoundSource& deck = *f.deck;
  f.playAt(100000);
  ASSERT_EQ(deck.DoLoopFixed(64, false), 1);
  std::vector<float> heard;
  rtcheck::resetViolations();
  for (int i = 0; i < 100; ++i) {
    std::vector<float> out = f.render(1000);
    heard.insert(heard.end(), out.begin(), out.end());
    ASSERT_GE(DeckProbe(deck).state().transport.position, 100000);
    ASSERT_LE(DeckProbe(deck).state().transport.position, 122049);
  }
  EXPECT_EQ(rtcheck::violationCount(), 0u) << rtcheck::lastViolation();
  EXPECT_EQ(DeckProbe(deck).state().loops.passes, 4);
  // The first wrap comes after 22049 frames; from then on every pass is the same to the sample.
  size_t const firstWrap = 22049, pass = 22050;
  for (size_t j = 0; j < 2 * pass; ++j) ASSERT_EQ(heard[2 * firstWrap + j], heard[2 * (firstWrap + pass) + j]) << j;
  EXPECT_NE(heard[2 * (firstWrap - 1)], heard[2 * (firstWrap + pass - 1) + 2]);

  // The same size again: the whole-beat loop is left at the next frame, and playing goes on.
  ASSERT_EQ(deck.DoLoopFixed(64, false), 1);
  f.render(1000);
  EXPECT_EQ(DeckProbe(deck).state().loops.active, 0);
  EXPECT_EQ(DeckProbe(deck).loopStateChanged(), 1);
}

TEST(CSoundSourceLoopsTest, RenderedSlipRollComesBackOnTime) {
  LoadedDeck f;
  ASSERT_TRUE(f.load(10 * 44100, sine(441.7)));
  f.setTempo(120.0f);  // a beat of 22050 frames
  CSoundSource& deck = *f.deck;
  deck.setLoopMode(1);
  f.playAt(200000);
  int played = 0;
  for (; played < 5000; played += 500) f.render(500);
  ASSERT_EQ(deck.DoLoopFixed(32, true), 1);  // a half-beat roll ending here
  for (int i = 0; i < 101; ++i, played += 500) f.render(500);
  EXPECT_GE(DeckProbe(deck).state().loops.passes, 4);
  // The exit waits for a whole beat of passes.
  deck.ExitLoop(0);
  for (int i = 0; i < 12000 && DeckProbe(deck).state().loops.active != 0; ++i, ++played) f.render(1);
  ASSERT_EQ(DeckProbe(deck).state().loops.active, 0);
  EXPECT_NEAR(DeckProbe(deck).state().transport.position, 200000 + played, 2);
}

// A wrap keeps its overshoot: after 64 passes of a quarter-beat roll the looping deck is
// exactly whole loops behind a deck that plays on, at any speed and in reverse, and leaving
// the roll puts it where the other deck is.
TEST(CSoundSourceLoopsTest, RollStaysInPhaseAtAnySpeed) {
  for (double speed : {0.92, 1.0, 1.08, -1.08}) {
    SCOPED_TRACE(speed);
    LoadedDeck f;
    ASSERT_TRUE(f.load(20 * 44100, sine(441.7)));
    f.setTempo(120.0f);  // a beat of 22050 frames
    CSoundSource& deck = *f.deck;
    deck.setLoopMode(1);
    double const start = speed > 0 ? 100000 : 700000;
    f.playAt(start, speed);
    ASSERT_EQ(deck.DoLoopFixed(16, false), 1);  // a quarter-beat roll ending at the play head
    int const loopFrames = DeckProbe(deck).state().loops.current.frames();
    int played = 0;
    while (DeckProbe(deck).state().loops.passes < 64) {
      f.render(1000);
      played += 1000;
    }
    double const straight = start + played * speed;  // where a deck without the roll is
    double const behind = std::fmod(straight - DeckProbe(deck).state().transport.position, double(loopFrames));
    EXPECT_LT(std::min(behind, loopFrames - behind), 1.0);
    deck.ExitLoop(0);  // 64 passes are whole beats: left at the next frame
    f.render(1);
    ASSERT_EQ(DeckProbe(deck).state().loops.active, 0);
    EXPECT_NEAR(DeckProbe(deck).state().transport.position, straight + speed, 1.0);
  }
}

// The GUI moves and resizes a playing loop as fast as it can while the deck renders: each
// change arrives whole, so the loop the renderer plays is always one the GUI asked for, and
// the play head never leaves it.
TEST(CSoundSourceLoopsTest, LoopChangesFromAnotherThreadArriveWhole) {
  LoadedDeck f;
  ASSERT_TRUE(f.load(20 * 44100, sine(441.7)));
  f.setTempo(120.0f);
  CSoundSource& deck = *f.deck;
  f.playAt(100000, 1.08);
  ASSERT_EQ(deck.DoLoopFixed(64, false), 1);
  auto const [start, end] = DeckProbe(deck).state().loops.current;
  int const move = 3001;
  int const grow = 22050;
  auto asked = [&](CSoundSource::TLoopSpan loop) {
    return (loop.start == start && loop.end == end) || (loop.start == start + move && loop.end == end + move) ||
           (loop.start == start && loop.end == end + grow);
  };
  int phase = 0;  // forward, back, longer, shorter: each step waits until the last one is taken
  int changes = 0;
  int faults = 0;
  rtcheck::resetViolations();
  runWithControlThread(
      3000,
      [&](int) {
        f.render(256);
        CSoundSource::TLoopSpan const loop = DeckProbe(deck).state().loops.current;
        double const at = DeckProbe(deck).state().transport.position;
        if (!asked(loop) || at < loop.start || at >= loop.end + 1.0) ++faults;
        std::this_thread::sleep_for(std::chrono::microseconds(100));  // a device's pace, roughly
      },
      [&](int) {
        int const done = phase == 0   ? deck.MoveLoop(move)
                         : phase == 1 ? deck.MoveLoop(-move)
                         : phase == 2 ? deck.ResizeLoop(grow)
                                      : deck.ResizeLoop(-grow);
        if (done != 0) {
          phase = (phase + 1) % 4;
          ++changes;
        }
      });
  EXPECT_EQ(faults, 0);
  EXPECT_GT(changes, 8);
  EXPECT_EQ(rtcheck::violationCount(), 0u) << rtcheck::lastViolation();
}
