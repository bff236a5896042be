// Mouse scratching, the jog wheel's encodings, idle time-outs, bend and search. The deck
// stands still (no callback runs), so the speed a scratch asks for shows its target:
// target = position + desiredSpeed x 2250 (mouse) or x 1890 (jog).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/deck/CSoundSource.h"
#include "tests/dsp/deck/DeckControlSupport.h"
#include "tests/dsp/deck/LoadedDeck.h"

using namespace deck_test;

namespace {

int mouseTarget(CSoundSource& deck) { return int(std::lrint(DeckProbe(deck).state().transport.position + DeckProbe(deck).state().transport.desiredSpeed * 2250.0)); }
int jogTarget(CSoundSource& deck) { return int(std::lrint(DeckProbe(deck).state().transport.position + DeckProbe(deck).state().transport.desiredSpeed * 1890.0)); }

}  // namespace

TEST(CSoundSourceScratchTest, MouseScratchFollowsThePointer) {
  OpenDeck f;
  CSoundSource& deck = *f.deck;
  f.moveTo(100000);
  deck.ScratchMouseBegin(100, 0);
  EXPECT_EQ(DeckProbe(deck).state().transport.scratching, 1);
  EXPECT_EQ(DeckProbe(deck).state().transport.playing, 1);
  EXPECT_EQ(DeckProbe(deck).state().transport.wasPlaying, 0);
  EXPECT_EQ(DeckProbe(deck).state().transport.stopNow, 1);  // from standstill, at level 0
  EXPECT_EQ(DeckProbe(deck).state().transport.desiredSpeed, 0.0);
  deck.ScratchMouseMove(110);  // right: backwards
  EXPECT_EQ(mouseTarget(deck), 100000 - 310);
  EXPECT_EQ(DeckProbe(deck).state().scratch.move, -10);
  deck.ScratchTimerUpdate(7);  // the pointer rests: the same target
  EXPECT_EQ(mouseTarget(deck), 100000 - 310);
  deck.ScratchMouseMove(100 + 100000);  // clamped to the start of the track
  EXPECT_EQ(mouseTarget(deck), 0);
  deck.ScratchJogWheelBegin();  // no jog scratch during a mouse scratch
  EXPECT_EQ(DeckProbe(deck).state().scratch.jogScratching, 0);
  deck.ScratchMouseMove(101);  // a slow last move: no flick
  deck.ScratchMouseEnd();
  EXPECT_EQ(DeckProbe(deck).state().transport.scratching, 0);
  EXPECT_EQ(DeckProbe(deck).state().transport.playing, 0);
  EXPECT_EQ(DeckProbe(deck).state().transport.desiredSpeed, DeckProbe(deck).state().transport.targetSpeed);

  // Relative steps add up in frames.
  deck.ScratchMouseBegin(0, 1);
  deck.ScratchMouseMove(40);
  deck.ScratchMouseMove(-15);
  EXPECT_EQ(mouseTarget(deck), 100025);
  deck.ScratchTimerUpdate(7);
  EXPECT_EQ(mouseTarget(deck), 100025);
  deck.ScratchMouseEnd();
}

TEST(CSoundSourceScratchTest, ReleaseFlingsAndFlicks) {
  struct Case {
    bool playing;
    int moveTo1, moveTo2;  // pointer pressed at 500
    int keyLock;
    int speedRamp, playingAfter;
  };
  // Left plays forward: 200 px is a fast scratch, the last step decides the fling.
  for (Case c : {Case{true, 300, 285, 0, 1, 1},   // fling: runs on with the slow ramp
                 Case{true, 300, 285, 1, 0, 1},   // with the key lock: the normal ramp
                 Case{true, 300, 286, 0, 0, 1},   // last step of 14 px: no fling
                 Case{false, 500, 479, 0, 1, 1},  // flick of 21 px on a paused deck: plays
                 Case{false, 500, 479, 1, 0, 1},
                 Case{false, 500, 480, 0, 0, 0}}) {
    OpenDeck f;
    CSoundSource& deck = *f.deck;
    f.moveTo(100000);
    DeckProbe(deck).edit([&](TDeckState& s) { s.transport.keyLock = c.keyLock; });
    if (c.playing) deck.PlayPause(1);
    deck.ScratchMouseBegin(500, 0);
    deck.ScratchMouseMove(c.moveTo1);
    deck.ScratchMouseMove(c.moveTo2);
    deck.ScratchMouseEnd();
    EXPECT_EQ(DeckProbe(deck).state().transport.speedRamp, c.speedRamp) << c.moveTo2 << " lock " << c.keyLock;
    EXPECT_EQ(DeckProbe(deck).state().transport.playing, c.playingAfter) << c.moveTo2 << " lock " << c.keyLock;
    EXPECT_EQ(DeckProbe(deck).state().transport.desiredSpeed, DeckProbe(deck).state().transport.targetSpeed);
  }
}

TEST(CSoundSourceScratchTest, ScratchOnAnEmptyDeckTargetsFrameZero) {
  OpenDeck f;
  CSoundSource& deck = *f.deck;
  f.unload();
  deck.ScratchMouseBegin(100, 0);
  EXPECT_EQ(DeckProbe(deck).state().transport.wasPlaying, 0);
  deck.ScratchMouseMove(50);
  EXPECT_EQ(mouseTarget(deck), 0);
  deck.ScratchMouseEnd();
  deck.ScratchJogWheelHold(1);
  deck.ScratchJogWheelMove(70, 0, 2, 1, 0);
  EXPECT_EQ(jogTarget(deck), 0);
  deck.ScratchJogWheelHold(0);
}

TEST(CSoundSourceScratchTest, JogEncodingsDecodeToDirectionAndSize) {
  struct Case {
    int value, previous, encoding, hidSpeed;
    float jogSum;  // after one move of a fresh jog scratch
  };
  for (Case c : {
           Case{65, 0, 2, 0, 10.0f},       Case{60, 0, 2, 0, -40.0f},     Case{64, 0, 2, 0, 10.0f},  // no size: the default step
           Case{70, 0, 32768, 0, 18.0f},   Case{60, 0, 32768, 0, -12.0f}, Case{66, 0, 65536, 0, 12.0f},
           Case{62, 0, 1048576, 0, -12.0f},
           // Absolute 7-bit positions; a jump of more than 96 is a wrap.
           Case{13, 10, 0, 0, 18.0f},      Case{10, 13, 0, 0, -18.0f},    Case{0, 127, 0, 0, 10.0f},
           Case{127, 0, 0, 0, -10.0f},     Case{64, 64, 0, 0, -10.0f},    Case{65, 65, 0, 0, 10.0f},
           Case{80, 0, 0, 0, 10.0f},  // 80 apart: forward, too far to size
           // HID deltas, scaled by the wheel's speed.
           Case{3, -100, 0, 0, 1452.0f},   Case{3, -100, 0, 100, 58.0f},  Case{-1, -100, 0, 10000, -1.0f},
       }) {
    OpenDeck f;
    CSoundSource& deck = *f.deck;
    f.moveTo(100000);
    deck.ScratchJogWheelHold(1);
    ASSERT_EQ(DeckProbe(deck).state().scratch.jogScratching, 1);
    deck.ScratchJogWheelMove(c.value, c.previous, c.encoding, 1, c.hidSpeed);
    EXPECT_EQ(DeckProbe(deck).state().scratch.jogSum, c.jogSum) << c.value << " after " << c.previous << " enc " << c.encoding;
    EXPECT_EQ(jogTarget(deck), 100000 + int(c.jogSum * 41)) << c.value << " after " << c.previous;
    deck.ScratchJogWheelHold(0);
    EXPECT_EQ(DeckProbe(deck).state().scratch.jogScratching, 0);
    EXPECT_EQ(DeckProbe(deck).state().scratch.jogSum, 0.0f);
  }
}

TEST(CSoundSourceScratchTest, UntouchedJogScratchEndsAfterItsIdleTicks) {
  struct Case {
    int previous;  // -100: a HID wheel
    int ticks;     // of 25 ms until the scratch ends
  };
  for (Case c : {Case{0, 5}, Case{-100, 3}}) {
    OpenDeck f;
    CSoundSource& deck = *f.deck;
    f.moveTo(100000);
    deck.ScratchJogWheelMove(65, 0, 2, 0, 0);  // a paused deck: the move starts a scratch
    ASSERT_EQ(DeckProbe(deck).state().scratch.jogScratching, 1);
    EXPECT_EQ(DeckProbe(deck).state().scratch.jogSum, 0.0f);  // the first move itself does not move the target
    deck.ScratchJogWheelMove(c.previous == -100 ? 1 : 65, c.previous, 2, 0, 0);
    int ticks = 0;
    while (DeckProbe(deck).state().scratch.jogScratching != 0 && ticks < 20) {
      deck.ScratchTimerUpdate(7);
      ++ticks;
    }
    EXPECT_EQ(ticks, c.ticks) << c.previous;
    EXPECT_EQ(DeckProbe(deck).state().transport.playing, 0);
    EXPECT_EQ(DeckProbe(deck).state().transport.scratching, 0);
  }
  // Held, it never times out.
  OpenDeck f;
  CSoundSource& deck = *f.deck;
  deck.ScratchJogWheelHold(1);
  for (int i = 0; i < 20; ++i) deck.ScratchTimerUpdate(7);
  EXPECT_EQ(DeckProbe(deck).state().scratch.jogScratching, 1);
}

TEST(CSoundSourceScratchTest, UntouchedJogOnAPlayingDeckBends) {
  OpenDeck f;
  CSoundSource& deck = *f.deck;
  deck.PlayPause(1);
  deck.ScratchJogWheelMove(65, 0, 2, 0, 0);
  EXPECT_EQ(DeckProbe(deck).state().transport.scratching, 0);
  EXPECT_EQ(DeckProbe(deck).state().bend.upPulses, 4);
  EXPECT_EQ(DeckProbe(deck).state().bend.jogBend, 1);
  deck.ScratchJogWheelMove(63, 0, 2, 0, 0);  // the other way cuts the running bend short
  EXPECT_EQ(DeckProbe(deck).state().bend.downPulses, 4);
  EXPECT_EQ(DeckProbe(deck).state().bend.upPulses, 1);
  // Touched, or in jog-scratch mode, the wheel scratches instead.
  DeckProbe(deck).edit([&](TDeckState& s) { s.scratch.jogScratchMode = 1; });
  deck.ScratchJogWheelMove(65, 0, 2, 0, 0);
  EXPECT_EQ(DeckProbe(deck).state().scratch.jogScratching, 1);
  EXPECT_EQ(DeckProbe(deck).state().transport.wasPlaying, 1);
  EXPECT_EQ(DeckProbe(deck).state().transport.stopNow, 0);  // a playing deck slows down to the wheel
}

TEST(CSoundSourceScratchTest, SearchJogJumpsBarsPastItsThreshold) {
  OpenDeck f;
  CSoundSource& deck = *f.deck;
  f.moveTo(500000);
  deck.SearchJogWheelMove(3, 100);  // 0.03 of the range
  deck.SearchJogWheelMove(-2, 100);  // the other way: counts from 0
  EXPECT_EQ(DeckProbe(deck).state().scratch.jogSearchSum, -2);
  deck.SearchJogWheelMove(-2, 100);
  f.render();
  EXPECT_EQ(deck.GetCurrentPos(), 500000);
  deck.SearchJogWheelMove(-1, 100);  // 0.05: a bar back
  EXPECT_EQ(DeckProbe(deck).state().scratch.jogSearchSum, 0);
  f.render();
  EXPECT_EQ(deck.GetCurrentPos(), 500000 - 4 * 22050);
  deck.SearchJogWheelMove(5, 100);
  f.render();
  EXPECT_EQ(deck.GetCurrentPos(), 500000);
  deck.SearchJogWheelMove(5, 0);  // no range: nothing to measure against
  f.render();
  EXPECT_EQ(deck.GetCurrentPos(), 500000);
}

TEST(CSoundSourceScratchTest, JogBendHoldsTwoHundredForItsPulses) {
  OpenDeck f;
  CSoundSource& deck = *f.deck;
  deck.SetPitch(300);
  deck.PlayPause(1);
  for (int i = 0; i < 3; ++i) deck.ScratchJogWheelMove(65, 0, 2, 0, 0);
  std::vector<int> pitches;
  for (int tick = 0; tick < 6; ++tick) {
    deck.BendAndSearch_TimerFunction();
    pitches.push_back(DeckProbe(deck).state().transport.pitch);
  }
  EXPECT_EQ(pitches, (std::vector<int>{300, 500, 500, 500, 300, 300}));
  EXPECT_EQ(DeckProbe(deck).state().bend.jogBend, 0);
  EXPECT_EQ(DeckProbe(deck).state().bend.upActive, 0);
  EXPECT_DOUBLE_EQ(DeckProbe(deck).state().transport.targetSpeed, 1.03);
}

// Through the renderer: a scratch from standstill starts silent; a fling runs on.
TEST(CSoundSourceScratchTest, RenderedScratchStartsSilentAndAFlingRunsOn) {
  for (int keyLock : {0, 1}) {
    LoadedDeck f;
    ASSERT_TRUE(f.load(10 * 44100, sine(441.7)));
    CSoundSource& deck = *f.deck;
    deck.SetMasterTempo(keyLock);
    DeckProbe(deck).edit([&](TDeckState& s) { s.transport.position = 100000.0; });
    deck.ScratchMouseBegin(500, 0);
    deck.ScratchMouseMove(400);
    std::vector<float> out = f.render(512);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.0f);
    EXPECT_LT(DeckProbe(deck).state().transport.fadeLevel, CSoundSource::kFadeFrames);
    for (int i = 0; i < 4; ++i) f.render(512);
    double const scratchSpeed = DeckProbe(deck).state().transport.speed;
    EXPECT_GT(scratchSpeed, 1.2);
    // A fast flick of the wrist to the left and let go: a playing deck would run on.
    DeckProbe(deck).edit([&](TDeckState& s) { s.transport.wasPlaying = 1; });
    deck.ScratchMouseMove(200);
    deck.ScratchMouseMove(185);
    deck.ScratchMouseEnd();
    EXPECT_EQ(DeckProbe(deck).state().transport.speedRamp, keyLock ? 0 : 1) << keyLock;
    EXPECT_EQ(DeckProbe(deck).state().transport.desiredSpeed, 1.0);
    for (int i = 0; i < 8; ++i) f.render(512);
    if (keyLock) {
      EXPECT_EQ(DeckProbe(deck).state().transport.speed, 1.0);  // the normal ramp is over in 2000 frames
    } else {
      // 75000 frames per unit of speed: 4096 frames take off less than 0.06.
      EXPECT_GT(DeckProbe(deck).state().transport.speed, scratchSpeed - 0.06);
      EXPECT_LT(DeckProbe(deck).state().transport.speed, scratchSpeed);
    }
  }
}
