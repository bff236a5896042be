// Pitch, bend and search, beat lengths, the beat information of the preparation pass, tempo
// matching and the beat-phase alignment of two decks.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/RealtimeCheck.h"
#include "common/SharedCells.h"
#include "dsp/deck/CSoundSource.h"
#include "tests/dsp/deck/LoadedDeck.h"

using namespace deck_test;

namespace {

short quiet(int, int) { return 0; }

struct MatchCase {
  float own, other;
  int otherPitch;
  int result;
  int pitch;  // this deck's pitch afterwards (it starts at 123)
};

}  // namespace

TEST(CSoundSourceTempoTest, MatchingSetsThePitchForTheOtherDecksTempoWithinFiftyPercent) {
  LoadedDeck a(0), b(1);
  ASSERT_TRUE(a.load(2 * 44100, quiet, "a.wav"));
  ASSERT_TRUE(b.load(2 * 44100, quiet, "b.wav"));
  for (MatchCase const& c : {MatchCase{125, 120, 0, 1, -400}, MatchCase{120, 120, 800, 1, 800},
                             MatchCase{170, 80, 0, 0, 123}, MatchCase{80, 170, 0, 0, 123},
                             MatchCase{120, 0, 0, 0, 123}, MatchCase{0, 120, 0, 0, 123},
                             MatchCase{1e-30f, 120, 0, 0, 123}, MatchCase{120, 5000, 0, 0, 123}}) {
    SCOPED_TRACE(testing::Message() << c.own << " to " << c.other);
    b.setTempo(c.own);
    a.setTempo(c.other);
    a.deck->SetPitch(c.otherPitch);
    b.deck->SetPitch(123);
    EXPECT_EQ(b.deck->MatchDeckToOtherDeck(a.deck.get()), c.result);
    EXPECT_EQ(b.deck->GetPitch(), c.pitch);
    EXPECT_DOUBLE_EQ(b.probe().state().transport.targetSpeed, 1.0 + c.pitch / 10000.0);
  }
  // The other deck loading: it has no tempo to match yet.
  a.library->holdOpen = true;
  ASSERT_EQ(a.DeckFixture::load(a.addSilentTrack("next.wav", 44100)), 1);
  b.setTempo(125);
  a.setTempo(120);
  EXPECT_EQ(b.deck->MatchDeckToOtherDeck(a.deck.get()), 0);
  a.library->holdOpen = false;
}

TEST(CSoundSourceTempoTest, FullNegativePitchStandsTheDeckStillWhilePlaying) {
  LoadedDeck d;
  ASSERT_TRUE(d.load(2 * 44100, sine(100)));
  d.playAt(1000);
  d.deck->SetPitch(-10000);
  EXPECT_EQ(d.probe().state().transport.targetSpeed, 0.0);
  for (int i = 0; i < 10; ++i) d.render(441);
  double const stopped = d.probe().state().transport.position;
  d.render(441);
  EXPECT_EQ(d.probe().state().transport.speed, 0.0);
  EXPECT_EQ(d.probe().state().transport.position, stopped);
  EXPECT_EQ(d.probe().state().transport.playing, 1);
  d.deck->SetDirection(-1);
  EXPECT_EQ(d.probe().state().transport.targetSpeed, -0.0);
  d.deck->SetPitch(500);
  EXPECT_DOUBLE_EQ(d.probe().state().transport.desiredSpeed, -1.05);
}

// Lengths in 64ths of a beat of 22050 frames, as the nearest power of two.
TEST(CSoundSourceTempoTest, LengthsInSixtyFourthsOfABeat) {
  LoadedDeck d;
  ASSERT_TRUE(d.load(2 * 44100, quiet));
  struct Case {
    int frames;
    bool powerOfTwo;
    int sixtyFourths;
  };
  for (Case const& c : {Case{22050, true, 64}, Case{11025, true, 32}, Case{16000, true, 64}, Case{15000, true, 32},
                        Case{44100, true, 128}, Case{44100, false, 128}, Case{33075, false, 96}, Case{0, true, 0},
                        Case{-5, true, 0}}) {
    SCOPED_TRACE(c.frames);
    EXPECT_EQ(d.deck->ConvertSamplesTo64BeatDivisions(c.frames, c.powerOfTwo), c.sixtyFourths);
  }
  EXPECT_EQ(d.probe().state().loops.beatFrames, 22050);
  d.setTempo(100);  // 26460 frames a beat
  EXPECT_EQ(d.deck->ConvertSamplesTo64BeatDivisions(26460, true), 64);
  EXPECT_EQ(d.probe().state().loops.beatFrames, 26460);
}

// A held bend-up grows by 2 % and 25 a tick while within a third of its range, never past
// double speed; the release restores the pitch. A jog bend is a fixed 200 for four ticks.
TEST(CSoundSourceTempoTest, BendButtonsAndJogPulses) {
  LoadedDeck d;
  ASSERT_TRUE(d.load(2 * 44100, quiet));
  CSoundSource& deck = *d.deck;
  deck.BendUp_Click();
  EXPECT_EQ(deck.GetPitch(), 0);
  std::vector<int> seen;
  for (int tick = 0; tick < 300; ++tick) {
    deck.BendAndSearch_TimerFunction();
    seen.push_back(deck.GetPitch());
  }
  EXPECT_EQ(std::vector<int>(seen.begin(), seen.begin() + 4), (std::vector<int>{45, 71, 98, 125}));
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(seen.back(), 10000);
  EXPECT_DOUBLE_EQ(DeckProbe(deck).state().transport.desiredSpeed, 2.0);
  deck.BendDown_Click();  // ignored while a bend runs
  deck.BendUp_UnClick();
  EXPECT_EQ(deck.GetPitch(), 0);
  EXPECT_DOUBLE_EQ(DeckProbe(deck).state().transport.desiredSpeed, 1.0);

  deck.SetPitch(300);
  deck.BendDown_Click();
  for (int tick = 0; tick < 300; ++tick) deck.BendAndSearch_TimerFunction();
  EXPECT_EQ(deck.GetPitch(), -10000);  // standstill
  deck.BendDown_UnClick();
  EXPECT_EQ(deck.GetPitch(), 300);

  DeckProbe(deck).edit([&](TDeckState& s) { s.bend.jogBend = 1; });
  DeckProbe(deck).edit([&](TDeckState& s) { s.bend.downPulses = 4; });
  seen.clear();
  for (int tick = 0; tick < 6; ++tick) {
    deck.BendAndSearch_TimerFunction();
    seen.push_back(deck.GetPitch());
  }
  EXPECT_EQ(seen, (std::vector<int>{300, 100, 100, 100, 300, 300}));
  EXPECT_EQ(DeckProbe(deck).state().bend.downActive, 0);
  EXPECT_EQ(DeckProbe(deck).state().bend.jogBend, 0);
}

// Held search buttons jump 1, 1, 2, 3 ... seconds, from 20 on by a tenth more each tick,
// and never past the ends of the track.
TEST(CSoundSourceTempoTest, SearchButtonsJumpByGrowingSteps) {
  DeckFixture f;
  CSoundSource& deck = *f.deck;
  std::vector<int> expected;
  for (int c = 0; c < 20; ++c) expected.push_back(c < 2 ? 1 : c);
  for (int c : {20, 22, 24, 26, 28}) expected.push_back(c);

  DeckProbe probe(deck);
  // The position the tick asks for, taken as the next callback does.
  auto takePending = [&] {
    double pending = -1.0;
    probe.edit([&](TDeckState& s) {
      pending = s.transport.pendingPosition;
      s.transport.pendingPosition = -1.0;
      if (pending >= 0) s.transport.position = pending;
    });
    return pending;
  };
  double const start = 1000.0 * 44100;
  probe.setPosition(start);
  deck.SearchLeft_Click();
  std::vector<int> steps;
  for (int tick = 0; tick < 25; ++tick) {
    double const before = probe.state().transport.position;
    deck.BendAndSearch_TimerFunction();
    double const pending = takePending();
    steps.push_back(int(std::lrint((before - pending) / 44100)));
  }
  EXPECT_EQ(steps, expected);
  deck.SearchLeft_UnClick();
  deck.BendAndSearch_TimerFunction();
  EXPECT_EQ(DeckProbe(deck).state().transport.pendingPosition, -1.0);

  DeckProbe(deck).edit([&](TDeckState& s) { s.transport.position = 3 * 44100; });
  deck.SearchLeft_Click();
  DeckProbe(deck).edit([&](TDeckState& s) { s.bend.backCounter = 5; });
  deck.BendAndSearch_TimerFunction();
  EXPECT_EQ(takePending(), 0.0);

  probe.edit([](TDeckState& s) { s.track.frames = 10 * 44100; });
  deck.SearchRight_Click();
  EXPECT_EQ(DeckProbe(deck).state().bend.backCounter, -1);
  DeckProbe(deck).edit([&](TDeckState& s) { s.bend.forwardCounter = 400; });
  deck.BendAndSearch_TimerFunction();
  EXPECT_EQ(takePending(), 10 * 44100 - 1);
  probe.edit([](TDeckState& s) { s.track.frames = 0; });
}

TEST(CSoundSourceTempoTest, KeyShiftMovesTheKeyWithinItsGroup) {
  DeckFixture f;
  CSoundSource& deck = *f.deck;
  struct Case {
    int key, cents, shown;
  };
  for (Case const& c : {Case{1, 300, 4}, Case{24, 300, 15}, Case{12, 100, 1}, Case{13, -100, 24}, Case{5, 0, 5},
                        Case{5, 49, 5}, Case{0, 300, 0}, Case{25, 300, 0}, Case{-3, 300, 0}}) {
    SCOPED_TRACE(testing::Message() << c.key << " " << c.cents);
    DeckProbe(deck).editDetails([&](TQVDatabaseTrack& details) { details.pitch_key = c.key; });
    deck.SetPitchKey(c.cents);
    EXPECT_EQ(deck.GetCurrentKeyIndex(), c.shown);
    EXPECT_EQ(deck.GetPitchKey(), double(c.cents));
  }
  EXPECT_NEAR(DeckProbe(deck).state().transport.pitchKeyScale, std::pow(2.0, 300 / 1200.0), 1e-12);
}

namespace {

// The strongest frequency of the left channel, to a twentieth of a hertz, between lo and hi.
double strongestFrequency(std::vector<float> const& stereo, double lo, double hi) {
  size_t const n = stereo.size() / 2;
  auto power = [&](double hz) {
    double re = 0.0, im = 0.0;
    double const w = 2.0 * 3.141592653589793 * hz / 44100.0;
    for (size_t i = 0; i < n; ++i) {
      re += stereo[2 * i] * std::cos(w * double(i));
      im += stereo[2 * i] * std::sin(w * double(i));
    }
    return re * re + im * im;
  };
  double best = lo;
  for (double step : {1.0, 0.05}) {
    double const from = step == 1.0 ? lo : best - 1.0;
    double const to = step == 1.0 ? hi : best + 1.0;
    double bestPower = -1.0;
    for (double hz = from; hz <= to; hz += step) {
      double const p = power(hz);
      if (p > bestPower) {
        bestPower = p;
        best = hz;
      }
    }
  }
  return best;
}

}  // namespace

// A key shift moves the pitch by its ratio and leaves the tempo to the speed, with the key
// lock or without: a 441 Hz tone shifted by a semitone sounds at 441 x 2^(1/12) (times the
// speed without the key lock), while the play head moves at the speed.
TEST(CSoundSourceTempoTest, KeyShiftChangesThePitchAndNotTheTempo) {
  struct Case {
    int cents;
    bool keyLock;
    double speed;
  };
  for (Case const& c : {Case{100, false, 1.0}, Case{100, true, 1.0}, Case{-200, true, 1.08}, Case{100, false, 0.92},
                        Case{0, true, 1.08}}) {
    SCOPED_TRACE(testing::Message() << c.cents << " cents, key lock " << c.keyLock << ", speed " << c.speed);
    LoadedDeck d;
    ASSERT_TRUE(d.load(4 * 44100, sine(100)));
    CSoundSource& deck = *d.deck;
    deck.SetMasterTempo(c.keyLock ? 1 : 0);
    deck.SetPitchKey(c.cents);
    double const start = 20000;
    d.playAt(start, c.speed);
    int const frames = 2 * 44100;  // 25 grains
    std::vector<float> heard;
    for (int done = 0; done < frames; done += 882) {
      std::vector<float> out = d.render(882);
      heard.insert(heard.end(), out.begin(), out.end());
    }
    std::vector<float> const lastSecond(heard.end() - 2 * 44100, heard.end());
    double const wanted = 441.0 * (c.keyLock ? 1.0 : c.speed) * std::pow(2.0, c.cents / 1200.0);
    EXPECT_NEAR(strongestFrequency(lastSecond, 300.0, 700.0), wanted, wanted * 0.003);
    // The grains pay their splices back; the skip of the grain that just ended is taken at
    // the next boundary.
    double const readRate = (c.keyLock ? 1.0 : c.speed) * std::pow(2.0, c.cents / 1200.0);
    double const pendingSkip = std::lrint((c.speed - readRate) * 3528);
    EXPECT_NEAR(DeckProbe(deck).state().transport.position - start, frames * c.speed - pendingSkip, 170.0);
  }
}

// Marks every 22050 frames from frame 2000: the phase rises through each beat to 1 on the
// next mark, consecutive beats count on modulo 4, a mark missing one beat before a later one
// is put back, and reverse play turns the phase over.
TEST(CSoundSourceTempoTest, BeatInformationFromTheEnvelopeMarks) {
  LoadedDeck d;
  ASSERT_TRUE(d.load(10 * 44100, quiet));
  CSoundSource& deck = *d.deck;
  d.setBeatMarks(2000, 22050);
  auto info = [&](double at) {
    DeckProbe(deck).edit([&](TDeckState& s) { s.transport.position = at; });
    deck.BeforeGetSamples(0);
  };
  info(2000 + 22050 * 3 + 0.5);  // on a mark
  EXPECT_EQ(DeckProbe(deck).beatInfo().position, 2000 + 22050 * 3);
  EXPECT_EQ(DeckProbe(deck).beatInfo().size, 22050);
  EXPECT_FLOAT_EQ(DeckProbe(deck).beatInfo().phase, 1.0f);
  info(2000 + 22050 * 3 + 5500.5);  // a quarter beat on: cell 736, the next mark in cell 902
  EXPECT_NEAR(DeckProbe(deck).beatInfo().phase, 1.0f - 166.0f / 220.0f, 1e-6);
  int previous = DeckProbe(deck).beatInfo().index;
  for (int beat = 4; beat < 12; ++beat) {
    info(2000 + 22050 * beat + 5500.5);
    EXPECT_EQ(DeckProbe(deck).beatInfo().index, (previous + 1) % 4) << beat;
    previous = DeckProbe(deck).beatInfo().index;
  }

  // Remove the mark of beat 6 and stand just after beat 5: the search finds beat 7's mark
  // beyond its reach and writes 55 where beat 6 should be.
  int const beat6 = (2000 + 22050 * 6) / 100;
  float* const envelope = DeckProbe(deck).displayArrays()->envelope.get();
  shared_cells::store(envelope, beat6, 0.0f);
  info(2000 + 22050 * 5 + 100.5);
  EXPECT_EQ(shared_cells::load(envelope, beat6), 55.0f);
  EXPECT_NEAR(DeckProbe(deck).beatInfo().phase, 0.0f, 1e-6);  // the put-back mark is a whole beat ahead

  DeckProbe(deck).edit([&](TDeckState& s) { s.transport.speed = -1.0; });
  info(2000 + 22050 * 3 + 5500.5);
  EXPECT_NEAR(DeckProbe(deck).beatInfo().phase, 166.0f / 220.0f, 1e-6);
  DeckProbe(deck).edit([&](TDeckState& s) { s.transport.speed = 1.0; });

  // Without marks ahead the phase is 0; an absurd tempo (beats under 100 frames) divides by
  // nothing smaller than one cell.
  d.setBeatMarks(0, 0);
  info(44100.5);
  EXPECT_EQ(DeckProbe(deck).beatInfo().phase, 0.0f);
  d.setTempo(30000.0f);
  info(44100.5);
  EXPECT_EQ(DeckProbe(deck).beatInfo().size, 88);
  EXPECT_GE(DeckProbe(deck).beatInfo().phase, 0.0f);
  EXPECT_LE(DeckProbe(deck).beatInfo().phase, 1.0f);

  DeckProbe(deck).edit([&](TDeckState& s) { s.track.ready = 0; });  // not movable: the defaults
  info(44100.5);
  EXPECT_EQ(DeckProbe(deck).beatInfo().position, 0);
  EXPECT_EQ(DeckProbe(deck).beatInfo().size, 22050);
  EXPECT_EQ(DeckProbe(deck).beatInfo().index, -1);
  DeckProbe(deck).edit([&](TDeckState& s) { s.track.ready = 1; });
}

TEST(CSoundSourceTempoTest, NearestBeatMarkWithinAWindow) {
  LoadedDeck d;
  ASSERT_TRUE(d.load(5 * 44100, quiet));
  d.setBeatMarks(10000, 22050);
  d.probe().edit([&](TDeckState& s) { s.transport.position = 12000.5; });
  EXPECT_EQ(d.deck->getNearestBeatSample(16537, -1), 10000);  // three quarters back and ahead
  EXPECT_EQ(d.deck->getNearestBeatSample(1000, 1000), 12000);  // nothing in reach
  d.probe().edit([&](TDeckState& s) { s.transport.position = 31000.5; });
  EXPECT_EQ(d.deck->getNearestBeatSample(22049, 1), 10000);  // the first mark in the window
  EXPECT_EQ(d.deck->getNearestBeatSample(100, 2000), 32000);
}

// Deck B syncs to deck A: it starts, takes A's tempo, and in pass 1 of the next callback in
// which its speed has settled it moves so that both decks' phases agree.
TEST(CSoundSourceTempoTest, SyncAlignsTheBeatPhaseOfTwoDecksInPassOne) {
  LoadedDeck a(0), b(1);
  ASSERT_TRUE(a.load(20 * 44100, sine(100), "a.wav"));
  ASSERT_TRUE(b.load(20 * 44100, sine(100), "b.wav"));
  a.setTempo(120);
  b.setTempo(125);
  a.setBeatMarks(1000, 22050);
  b.setBeatMarks(3000, 21168);  // 125 BPM
  a.playAt(44100 * 3 + 5000);
  b.probe().edit([&](TDeckState& s) { s.transport.position = 44100 * 2 + 17000; });
  b.probe().editRender([](TDeckRender& r) { r.lastDesiredSpeed = 1.0; });
  ASSERT_EQ(b.deck->SyncDeckToOtherDeck(a.deck.get()), 1);
  EXPECT_EQ(b.probe().state().transport.playing, 1);
  EXPECT_EQ(b.deck->GetPitch(), -400);
  auto passes = [&](int upTo) {
    for (int pass = 0; pass <= upTo; ++pass) {
      a.deck->BeforeGetSamples(pass);
      b.deck->BeforeGetSamples(pass);
    }
  };
  passes(1);  // B is still ramping from 1.0 to 0.96
  EXPECT_EQ(b.probe().state().sync.requested, 1);
  while (b.probe().state().transport.speed != b.probe().state().transport.desiredSpeed) {
    passes(2);
    a.render(512);
    b.render(512);
  }
  EXPECT_NE(std::fabs(a.probe().beatInfo().phase - b.probe().beatInfo().phase), 0.0f);
  passes(1);
  EXPECT_EQ(b.probe().state().sync.requested, 0);
  passes(0);
  // Within the one-cell resolution of the marks.
  EXPECT_NEAR(a.probe().beatInfo().phase, b.probe().beatInfo().phase, 2.5f / 211.0f);
}

TEST(CSoundSourceTempoTest, SyncStartsTheDeckEvenWhenTheTempoCannotMatch) {
  LoadedDeck a(0), b(1);
  ASSERT_TRUE(a.load(2 * 44100, quiet, "a.wav"));
  ASSERT_TRUE(b.load(2 * 44100, quiet, "b.wav"));
  a.setTempo(170);
  b.setTempo(80);
  EXPECT_EQ(b.deck->SyncDeckToOtherDeck(a.deck.get()), 0);
  EXPECT_EQ(b.probe().state().transport.playing, 1);
  EXPECT_EQ(b.deck->GetPitch(), 0);
  EXPECT_EQ(b.probe().state().sync.requested, 0);
  b.deck->PlayPause(0);
  b.probe().edit([&](TDeckState& s) { s.track.ready = 0; });
  EXPECT_EQ(b.deck->SyncDeckToOtherDeck(a.deck.get()), 0);
  EXPECT_EQ(b.probe().state().transport.playing, 0);
  b.probe().edit([&](TDeckState& s) { s.track.ready = 1; });
}

TEST(CSoundSourceTempoTest, SmallMovesStayInsideTheTrack) {
  LoadedDeck d;
  ASSERT_TRUE(d.load(2 * 44100, quiet));
  int const len = 2 * 44100;
  struct Case {
    double from;
    float delta;
    double to;
  };
  for (Case const& c : {Case{1000, 500, 1500}, Case{1000, -1000, 0}, Case{1000, -1001, 1000},
                        Case{len - 10.0, 10, double(len)}, Case{len - 10.0, 11, len - 10.0}}) {
    d.probe().edit([&](TDeckState& s) { s.transport.position = c.from; });
    d.probe().advanceDeckPosition(c.delta);
    EXPECT_EQ(d.probe().state().transport.position, c.to) << c.from << " + " << c.delta;
  }
}

// Two decks, one braking at varispeed and one with the key lock at +8 %, rendering a few
// seconds through the mixer's passes with a sync request: no allocation and no lock.
TEST(CSoundSourceTempoTest, TwoDecksRenderUnderTheRealTimeCheck) {
  LoadedDeck a(0), b(1);
  ASSERT_TRUE(a.load(8 * 44100, sine(100), "a.wav"));
  ASSERT_TRUE(b.load(8 * 44100, sine(77), "b.wav"));
  a.setTempo(120);
  b.setTempo(124);
  a.setBeatMarks(0, 22050);
  b.setBeatMarks(700, 21339);
  a.playAt(1000);
  b.playAt(1000);
  b.deck->SetMasterTempo(1);
  b.deck->SetPitch(800);
  ASSERT_EQ(a.deck->SyncDeckToOtherDeck(b.deck.get()), 1);
  rtcheck::resetViolations();
  std::vector<float> out(2 * 512);
  for (int callback = 0; callback < 3 * 44100 / 512; ++callback) {
    if (callback == 100) a.deck->SetBrake(1);
    rtcheck::ScopedAudioCallback marked;
    for (int pass = 0; pass < 3; ++pass) {
      a.deck->BeforeGetSamples(pass);
      b.deck->BeforeGetSamples(pass);
    }
    a.deck->GetSamples(out.data(), 512);
    b.deck->GetSamples(out.data(), 512);
  }
  EXPECT_EQ(rtcheck::violationCount(), 0u) << rtcheck::lastViolation();
  EXPECT_EQ(a.probe().state().sync.requested, 0);
  EXPECT_GT(b.probe().state().transport.position, 1000 + 2.9 * 44100 * 1.08 - 400);
}
