// The deck's renderer, driven directly on the test thread acting as the audio thread: what a
// listener hears at varispeed, through ramps and fades, at a gap in the cache, at the track
// ends and with the key lock, and where the display puts the play head.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>

#include "common/QVLogging.h"
#include "common/RealtimeCheck.h"
#include "dsp/deck/CSoundSource.h"
#include "tests/dsp/deck/LoadedDeck.h"

using namespace deck_test;

namespace {

bool silentFrom(std::vector<float> const& v, size_t from = 0) {
  return std::all_of(v.begin() + long(from), v.end(), [](float x) { return x == 0.0f; });
}

// Values that no straight line or low-order curve runs through.
short jagged(int i, int channel) { return short((int64_t(i) * i * 37 + i * 101 + channel * 5000) % 20001 - 10000); }

}  // namespace

TEST(CSoundSourceRenderTest, CallsOfUpTo4410FramesRenderLargerOnesAreSilent) {
  LoadedDeck d;
  ASSERT_TRUE(d.load(3 * 44100, sine(100)));
  d.playAt(1000);
  EXPECT_FALSE(silentFrom(d.render(4410)));
  EXPECT_EQ(d.probe().state().transport.position, 1000 + 4410);
  EXPECT_TRUE(silentFrom(d.render(4411)));
  EXPECT_EQ(d.probe().state().transport.position, 1000 + 4410);
}

// out = b h00 + (c - a)/2 h10 + c h01 + (d - b)/2 h11 between frames L-1 and L, where L is
// the position after the advance: at speed 1 the output is the cache one frame behind.
TEST(CSoundSourceRenderTest, VarispeedIsACatmullRomSplineOneFrameBehindThePosition) {
  LoadedDeck d;
  ASSERT_TRUE(d.load(3 * 44100, jagged));
  for (double start : {1000.0, 1000.25, 1000.5, 44100.0 - 300.75}) {
    SCOPED_TRACE(start);
    d.playAt(start);
    std::vector<float> out = d.render(600);
    // The first frames cross over from where the deck was.
    for (int k = CSoundSource::kJumpFadeFrames; k < 600; ++k) {
      double const at = start + k + 1;
      int const l = int(std::floor(at));
      double const t = at - l;
      for (int ch = 0; ch < 2; ++ch) {
        double const a = d.heard(l - 2, ch), b = d.heard(l - 1, ch), c = d.heard(l, ch), e = d.heard(l + 1, ch);
        double const expected = b * (2 * t * t * t - 3 * t * t + 1) + (c - a) / 2 * (t * t * t - 2 * t * t + t) +
                                c * (-2 * t * t * t + 3 * t * t) + (e - b) / 2 * (t * t * t - t * t);
        if (t == 0) {
          ASSERT_EQ(out[2 * k + ch], d.heard(l - 1, ch)) << k;
        } else {
          ASSERT_NEAR(out[2 * k + ch], expected, 1e-6) << k;
        }
      }
    }
  }
}

struct RampCase {
  char const* name;
  int pitch;      // set before the ramp (ignored when braking)
  bool brake;
  double target;
  int frames;     // output frames until the speed arrives
};

TEST(CSoundSourceRenderTest, SpeedRampsTakeTheirLengths) {
  for (RampCase const& c : {RampCase{"+800", 800, false, 1.08, 2000}, RampCase{"to 0.1", -9000, false, 0.1, 500},
                            RampCase{"brake", 0, true, 0.0, 62500}}) {
    SCOPED_TRACE(c.name);
    LoadedDeck d;
    ASSERT_TRUE(d.load(3 * 44100, sine(100)));
    d.playAt(1000);
    d.render(64);
    if (c.brake) {
      d.deck->SetBrake(1);
    } else {
      d.deck->SetPitch(c.pitch);
    }
    int frames = 0;
    // The brake lowers the wanted speed only inside the renderer.
    auto wanted = [&] { return c.brake ? 0.0 : d.probe().state().transport.desiredSpeed; };
    while (d.probe().state().transport.speed != wanted() && frames < 100000) {
      d.render(1);
      ++frames;
      if (c.brake && frames == 31250) {
        // Below speed 1 while braking the level is the speed.
        EXPECT_NEAR(d.probe().state().transport.speed, 0.5, 1e-3);
        EXPECT_EQ(d.probe().state().transport.fadeLevel, int(std::lrint(d.probe().state().transport.speed * 441)));
      }
    }
    EXPECT_NEAR(frames, c.frames, 1);
    EXPECT_NEAR(d.probe().state().transport.speed, c.target, 1e-9);
    EXPECT_EQ(d.probe().state().transport.playing, 1);
  }
}

// A pause is never cut: the next block repeats the last frame twice at full level, then
// fades it by 1/441 a frame, then gives exact silence.
TEST(CSoundSourceRenderTest, PauseHoldsTheLastFrameAndFadesItToExactSilence) {
  LoadedDeck d;
  ASSERT_TRUE(d.load(3 * 44100, sine(100)));
  d.playAt(1000 + 25 - 512);  // the last frame heard is the sine's peak
  std::vector<float> played = d.render(512);
  float const last = played[2 * 511];
  ASSERT_GT(last, 0.3f);
  double const stoppedAt = d.probe().state().transport.position;
  d.deck->PlayPause(0);
  std::vector<float> tail = d.render(512);
  EXPECT_EQ(tail[0], last);
  EXPECT_EQ(tail[2], last);
  for (int k = 2; k <= 441; ++k) ASSERT_FLOAT_EQ(tail[2 * k], last * float(442 - k) / 441.0f) << k;
  EXPECT_TRUE(silentFrom(tail, 2 * 442));
  EXPECT_EQ(d.probe().state().transport.position, stoppedAt);
  EXPECT_TRUE(silentFrom(d.render(512)));
}

// Reverse play reaching the start holds there and fades out; the deck still counts as playing.
TEST(CSoundSourceRenderTest, ReversePlayStopsAtTheStartWithAFade) {
  LoadedDeck d;
  ASSERT_TRUE(d.load(3 * 44100, sine(100)));
  d.deck->SetDirection(-1);
  d.playAt(1000, -1.0);
  std::vector<float> out = d.render(4000);
  EXPECT_EQ(d.probe().state().transport.position, 0.0);
  EXPECT_EQ(d.probe().state().transport.playing, 1);
  float peakBefore = 0.0f;
  for (int k = 0; k < 990; ++k) peakBefore = std::max(peakBefore, std::fabs(out[2 * k]));
  EXPECT_GT(peakBefore, 0.3f);
  for (int k = 1001; k < 1441; ++k) ASSERT_LE(std::fabs(out[2 * k + 2]), std::fabs(out[2 * k]) + 1e-9f) << k;
  EXPECT_TRUE(silentFrom(out, 2 * 1450));
  EXPECT_TRUE(silentFrom(d.render(512)));
  EXPECT_EQ(d.probe().state().transport.position, 0.0);
}

// A gap in the cache: silence for the whole call, no held frame to fade, and the play head
// keeps time so that the music resumes where it would be. Absent frames correlate to 0.
TEST(CSoundSourceRenderTest, MissingBlockGivesSilenceWhileThePlayHeadMovesOn) {
  DeckFixture f;
  TestTrack track;
  track.frames = 4 * 44100;
  track.pcm.resize(2 * size_t(track.frames), short(8000));
  f.library->holdReadsFromBlock = 2;
  f.deck->setAutoCueEnabled(false);
  ASSERT_TRUE(f.loadAndWait(f.addTrack("a.wav", track)));
  ASSERT_TRUE(waitFor([&] { return f.probe().isBlockPresent(1); }));
  CSoundSource& deck = *f.deck;
  deck.PlayPause(1);
  rtcheck::resetViolations();
  std::vector<float> out(2 * 512);
  // The requests are made off the audio thread; the callback and the splice measure run on it.
  deck.SetPositionAsync(1000);
  {
    rtcheck::ScopedAudioCallback marked;
    deck.GetSamples(out.data(), 512);
  }
  ASSERT_NE(DeckProbe(deck).state().transport.lastLeft, 0.0f);
  {
    rtcheck::ScopedAudioCallback marked;
    EXPECT_GT(DeckProbe(deck).autoCorrelation(44100 - 200, 400, 0), 0.0);
    EXPECT_EQ(DeckProbe(deck).autoCorrelation(2 * 44100 + 10, 400, 0), 0.0);
    EXPECT_EQ(DeckProbe(deck).autoCorrelation(2 * 44100 - 500, 400, 200), 0.0);  // reaches into block 2
  }
  deck.SetPositionAsync(2 * 44100 + 500);
  {
    rtcheck::ScopedAudioCallback marked;
    deck.GetSamples(out.data(), 512);
  }
  EXPECT_TRUE(silentFrom(out));
  EXPECT_EQ(DeckProbe(deck).state().transport.lastLeft, 0.0f);
  EXPECT_EQ(DeckProbe(deck).state().transport.lastRight, 0.0f);
  EXPECT_EQ(DeckProbe(deck).state().transport.position, 2 * 44100 + 500 + 512);
  EXPECT_EQ(rtcheck::violationCount(), 0u) << rtcheck::lastViolation();

  deck.PlayPause(0);  // a paused deck's head stays
  {
    rtcheck::ScopedAudioCallback marked;
    deck.GetSamples(out.data(), 512);
  }
  EXPECT_EQ(DeckProbe(deck).state().transport.position, 2 * 44100 + 500 + 512);
  std::vector<float> copied(8, 7.0f);
  deck.GetAudioData(copied.data(), 2 * 44100, 4);  // a loop copied from a gap is silence
  EXPECT_TRUE(silentFrom(copied));
  f.library->holdReadsFromBlock = -1;
}

// The splice measure of a constant track: 400 pairs of (1000 x 3e-5)^2 + (500 x 3e-5)^2,
// and 0 wherever a read would leave the track.
TEST(CSoundSourceRenderTest, SpliceMeasureIsZeroAtTheTrackBounds) {
  LoadedDeck d;
  ASSERT_TRUE(d.load(3 * 44100, [](int, int ch) { return short(ch == 0 ? 1000 : 500); }));
  int const len = 3 * 44100;
  float const pair = (1000 * 3.0e-5f) * (1000 * 3.0e-5f) + (500 * 3.0e-5f) * (500 * 3.0e-5f);
  struct Case {
    int start, frames, lag;
    bool inside;
  };
  for (Case const& c : {Case{1000, 400, 10, true}, Case{1000, 0, 10, false}, Case{10, 400, -10, true},
                        Case{9, 400, -10, false}, Case{len - 411, 400, 10, true}, Case{len - 410, 400, 10, false},
                        Case{len - 401, 400, -5, true}, Case{len - 400, 400, -5, false}, Case{-1, 400, 5, false},
                        Case{0, 400, 0, true}}) {
    SCOPED_TRACE(testing::Message() << c.start << " " << c.frames << " " << c.lag);
    double const value = d.probe().autoCorrelation(c.start, c.frames, c.lag);
    if (c.inside) {
      EXPECT_NEAR(value, 400.0 * pair, 1e-9);
    } else {
      EXPECT_EQ(value, 0.0);
    }
  }
}

// Across the cache's block boundaries, on either read or both, the measure is the sum frame by
// frame, term for term: the search picks the same splice wherever the blocks fall.
TEST(CSoundSourceRenderTest, SpliceMeasureAcrossBlocksIsTheFrameByFrameSum) {
  LoadedDeck d;
  ASSERT_TRUE(d.load(3 * 44100, jagged));
  constexpr int kB = CSoundSource::kBlockFrames;
  constexpr float k = CSoundSource::kSampleToFloat;
  struct Case {
    int start, lag;
  };
  for (Case c : {Case{kB - 200, 10}, Case{kB - 200, -300}, Case{kB + 100, -300}, Case{kB - 500, 300},
                 Case{2 * kB - 399, 151}, Case{5000, 0}}) {
    SCOPED_TRACE(testing::Message() << c.start << " " << c.lag);
    double expected = 0.0;
    for (int f = c.start; f < c.start + 400; ++f) {
      float const pair = float(jagged(f, 0)) * k * (float(jagged(f + c.lag, 0)) * k) +
                         float(jagged(f, 1)) * k * (float(jagged(f + c.lag, 1)) * k);
      expected += pair;
    }
    EXPECT_EQ(d.probe().autoCorrelation(c.start, 400, c.lag), expected);
  }
}

// With the key lock at speed 1 nothing is skipped and nothing interpolated: the cache as is.
TEST(CSoundSourceRenderTest, KeyLockAtUnitSpeedPlaysTheCachedFrames) {
  LoadedDeck d;
  ASSERT_TRUE(d.load(3 * 44100, jagged));
  d.deck->SetMasterTempo(1);
  d.playAt(1000.5);
  for (int call = 0; call < 2; ++call) {
    std::vector<float> out = d.render(4000);  // over grain boundaries
    for (int k = call == 0 ? CSoundSource::kJumpFadeFrames : 0; k < 4000; ++k) {  // after the rise from the pause
      int const frame = 1000 + 4000 * call + k + 1;
      ASSERT_EQ(out[2 * k], d.heard(frame, 0)) << k;
      ASSERT_EQ(out[2 * k + 1], d.heard(frame, 1)) << k;
    }
    EXPECT_EQ(d.probe().render().grainJump, 0);
  }
}

// Off unit speed the key lock skips (or repeats) about (speed - 1) x 3528 source frames a
// grain, moved by the splice search to where the reads line up: on a pure tone every jump is
// a whole number of periods, the crossover never dips, and the skips pay back the splice
// moves so that the source advances at the speed.
TEST(CSoundSourceRenderTest, KeyLockSplicesWholePeriodsAndKeepsTheMeanSpeed) {
  for (double speed : {1.1, 0.9}) {
    SCOPED_TRACE(speed);
    LoadedDeck d;
    ASSERT_TRUE(d.load(3 * 44100, sine(100)));
    d.deck->SetMasterTempo(1);
    int const start = 20000;
    d.playAt(start, speed);
    int const skip = int(std::lrint((speed - 1) * 3528));
    int jumps = 0;
    float weakest = 1.0f;
    int const grains = 8;
    for (int g = 1; g <= grains; ++g) {
      std::vector<float> out = d.render(3528);
      int const jump = d.probe().render().grainJump;
      EXPECT_EQ(jump % 100, 0) << "grain " << g << " jump " << jump;
      EXPECT_LE(std::abs(d.probe().render().grainSplice), 151);
      if (g < grains) jumps += jump;  // the last jump is applied at the next boundary
      for (int w = 0; w + 100 <= 3528; w += 50) {
        float peak = 0.0f;
        for (int k = w; k < w + 100; ++k) peak = std::max(peak, std::fabs(out[2 * k]));
        weakest = std::min(weakest, peak);
      }
    }
    EXPECT_GT(weakest, 0.95f * 12000 * 3.0e-5f);
    // Jumps after the first grain: each is skip - splice + previous splice.
    EXPECT_NEAR(jumps, (grains - 1) * skip, 151);
    EXPECT_EQ(d.probe().state().transport.position, start + grains * 3528 + jumps);
  }
}

TEST(CSoundSourceRenderTest, SmoothedPositionExtrapolatesFromTheLastCallbackWithinTheTrack) {
  LoadedDeck d;
  ASSERT_TRUE(d.load(2 * 44100, sine(100)));
  int const len = 2 * 44100;
  d.probe().edit([&](TDeckState& s) { s.transport.position = 500; });
  EXPECT_EQ(d.deck->GetCurrentPosSmoothed(), 500);  // no callback yet

  d.playAt(len - 200);
  // Taken before the callback: the deck stamps its callback inside it, so the time since this
  // bounds the extrapolation from above however slow the machine is.
  auto const rendered = std::chrono::steady_clock::now();
  d.render(64);
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  int const smoothed = d.deck->GetCurrentPosSmoothed();
  double const elapsedMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - rendered).count();
  EXPECT_GE(smoothed, len - 200 + 64 + 2 * 44);
  EXPECT_LE(smoothed, len - 200 + 64 + int(elapsedMs * 44.1) + 1);

  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(d.deck->GetCurrentPosSmoothed(), len);

  d.deck->SetDirection(-1);
  d.playAt(100, -1.0);
  d.render(64);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(d.deck->GetCurrentPosSmoothed(), 0);

  d.deck->PlayPause(0);
  d.probe().edit([&](TDeckState& s) { s.transport.position = 1234.4; });
  EXPECT_EQ(d.deck->GetCurrentPosSmoothed(), 1234);
}

TEST(CSoundSourceRenderTest, AudioDataWrapsAroundTheTrack) {
  LoadedDeck d;
  ASSERT_TRUE(d.load(44100 + 10, jagged));
  int const len = 44100 + 10;
  std::vector<float> out(8, 7.0f);
  d.deck->GetAudioData(out.data(), len - 2, 4);
  for (int k = 0; k < 4; ++k) {
    int const frame = (len - 2 + k) % len;
    EXPECT_EQ(out[2 * k], d.heard(frame, 0));
    EXPECT_EQ(out[2 * k + 1], d.heard(frame, 1));
  }
  std::vector<float> untouched(2, 7.0f);
  d.deck->GetAudioData(untouched.data(), 0, 0);
  EXPECT_EQ(untouched[0], 7.0f);
}

// The time-stretch key lock nobody switches on still plays when switched on: silence until
// "SC-dsp" has stretched the stretch at the play head (it is woken, and says so in the log),
// then the track at its level, with the play head moving on.
TEST(CSoundSourceRenderTest, TimeStretchPathPlaysOnceSwitchedOn) {
  LoadedDeck d;
  ASSERT_TRUE(d.load(4 * 44100, sine(100)));
  std::string const log = d.dir.file("log.txt");
  ASSERT_TRUE(QVLogging::getInstance()->openLogFile(log.c_str()));
  d.probe().useStretchPath(true);
  d.deck->SetMasterTempo(1);
  d.playAt(1000);
  rtcheck::resetViolations();
  float peak = 0.0f;
  auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (peak < 0.3f && std::chrono::steady_clock::now() < end) {
    std::vector<float> out = d.render(512);
    for (int k = 0; k < 512; ++k) peak = std::max(peak, std::fabs(out[2 * k]));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(rtcheck::violationCount(), 0u) << rtcheck::lastViolation();
  EXPECT_GT(peak, 0.3f);
  EXPECT_LT(peak, 0.45f);
  EXPECT_GT(d.probe().state().transport.position, 1000.0);
  d.probe().useStretchPath(false);
  QVLogging::getInstance()->closeLogFile();
  EXPECT_NE(readFileText(log).find("dsp thread wake now"), std::string::npos);
}

// The stretch path's buffers and thread are made when key lock first asks for them, on the
// asking thread: a deck that never locks its key holds none, and switched on while the deck
// plays, the callback allocates nothing and, once the path has caught up, plays the tone a
// deck that had it from the start plays. At 6 % up, the locked key keeps the tone's period (100
// frames) where the unlocked deck plays it shorter.
TEST(CSoundSourceRenderTest, TimeStretchPathIsMadeWhenKeyLockFirstAsksForIt) {
  constexpr int kMeasured = 4096;
  struct Heard {
    int crossings = 0;
    double rms = 0.0;
  };
  // In blocks at the pace of a sound card: "SC-dsp" stretches ahead in steps, and a test
  // rendering faster than real time would run past what it has made.
  auto listen = [](LoadedDeck& d) {
    std::vector<float> out;
    for (int k = 0; k < kMeasured; k += 512) {
      std::vector<float> const block = d.render(512);
      out.insert(out.end(), block.begin(), block.end());
      std::this_thread::sleep_for(std::chrono::microseconds(11610));
    }
    Heard h;
    for (int k = 0; k < kMeasured; ++k) {
      h.rms += double(out[2 * k]) * out[2 * k];
      if (k > 0 && (out[2 * k - 2] < 0.0f) != (out[2 * k] < 0.0f)) ++h.crossings;
    }
    h.rms = std::sqrt(h.rms / kMeasured);
    return h;
  };
  // Renders until the stretched sound is there (the path is silent until "SC-dsp" caught up).
  auto untilStretched = [](LoadedDeck& d) {
    auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    float peak = 0.0f;
    while (peak < 0.3f && std::chrono::steady_clock::now() < end) {
      std::vector<float> const out = d.render(512);
      peak = 0.0f;
      for (int k = 0; k < 512; ++k) peak = std::max(peak, std::fabs(out[2 * k]));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return peak;
  };

  LoadedDeck before;
  ASSERT_TRUE(before.load(6 * 44100, sine(100)));
  before.probe().useStretchPath(true);
  EXPECT_FALSE(before.probe().holdsStretchPath()) << "chosen, but nothing is locked yet";
  before.deck->SetMasterTempo(1);
  EXPECT_TRUE(before.probe().holdsStretchPath());
  before.playAt(1000, 1.06);
  ASSERT_GT(untilStretched(before), 0.3f);
  Heard const fromTheStart = listen(before);

  LoadedDeck whilePlaying;
  ASSERT_TRUE(whilePlaying.load(6 * 44100, sine(100)));
  whilePlaying.probe().useStretchPath(true);
  whilePlaying.playAt(1000, 1.06);
  Heard const unlocked = listen(whilePlaying);
  EXPECT_FALSE(whilePlaying.probe().holdsStretchPath());
  rtcheck::resetViolations();
  whilePlaying.deck->SetMasterTempo(1);
  EXPECT_TRUE(whilePlaying.probe().holdsStretchPath());
  ASSERT_GT(untilStretched(whilePlaying), 0.3f);
  Heard const switchedOn = listen(whilePlaying);
  EXPECT_EQ(rtcheck::violationCount(), 0u) << rtcheck::lastViolation();

  EXPECT_NEAR(fromTheStart.crossings, 2 * kMeasured / 100, 2);
  EXPECT_NEAR(unlocked.crossings, 2 * kMeasured * 1.06 / 100, 2);
  EXPECT_NEAR(switchedOn.crossings, fromTheStart.crossings, 1);
  // The stretcher starts where the play head is when it is asked, so the two are the same
  // tone, not the same samples: its level wavers by a few percent with where it started.
  double const toneRms = 12000 * 3.0e-5 / std::sqrt(2.0);
  EXPECT_NEAR(fromTheStart.rms, toneRms, 0.1 * toneRms);
  EXPECT_NEAR(switchedOn.rms, toneRms, 0.1 * toneRms);

  LoadedDeck never;
  ASSERT_TRUE(never.load(44100, sine(100)));
  never.deck->SetMasterTempo(1);
  never.playAt(1000);
  never.render(512);
  EXPECT_FALSE(never.probe().holdsStretchPath()) << "the granular key lock needs no buffers";
}

// Moves of the read position and play from a pause are never cut. Around each, the largest
// step between output frames of a full-scale tone stays within the tone's own: a move by
// whole periods (a loop of whole periods) is seamless; any other crosses over in 64 frames,
// which can add no more than the fade's slope times the swing between the two reads
// (2 x amplitude / 64, an eighth of this tone's own step). A cut steps by up to twice the
// amplitude, eight times the tone's step.
TEST(CSoundSourceRenderTest, JumpsAndStartsCrossOverWithoutAStep) {
  struct Case {
    char const* name;
    float bpm;
    std::function<void(CSoundSource&)> before;  // while the deck plays, before it settles
    std::function<void(CSoundSource&)> act;
    int framesAfter;
    bool seamless;
  };
  float const amplitude = 32767 * 3.0e-5f;
  float const toneStep = 2 * amplitude * std::sin(3.14159265f / 25);
  std::vector<Case> const cases = {
      {"hot cue", 123.0f, [](CSoundSource& deck) { deck.setCuePos(123469, 0); }, [](CSoundSource& deck) { deck.CUEplay(); },
       2000, false},
      {"beat jump", 123.0f, nullptr, [](CSoundSource& deck) { deck.SkipBeatNext(); }, 2000, false},
      {"sync nudge", 123.0f, nullptr, [](CSoundSource& deck) { DeckProbe(deck).advanceDeckPosition(1234.5f); }, 2000, false},
      {"loop wrap", 123.0f, [](CSoundSource& deck) { deck.setLoopMode(1); },
       [](CSoundSource& deck) { deck.DoLoopFixed(16, false); },  // a roll ending here: it wraps at once
       2000, false},
      {"loop of whole periods", 120.0f, nullptr, [](CSoundSource& deck) { deck.DoLoopFixed(64, false); }, 23000, true},
      {"play from a pause", 123.0f, [](CSoundSource& deck) { deck.PlayPause(0); },  // faded out while settling
       [](CSoundSource& deck) { deck.PlayPause(1); }, 2000, false},
      {"play before the pause has faded", 123.0f, nullptr,
       [](CSoundSource& deck) {
         deck.PlayPause(0);
         std::vector<float> out(2 * 100);
         deck.GetSamples(out.data(), 100);
         deck.PlayPause(1);
       },
       2000, false},
  };
  LoadedDeck d;
  ASSERT_TRUE(d.load(20 * 44100, sine(25, 32767)));
  CSoundSource& deck = *d.deck;
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    deck.ExitLoop(1);
    deck.setLoopMode(0);
    d.setTempo(c.bpm);
    d.playAt(100006.25);  // the moves come near the tone's peak, where a cut would be loudest
    d.render(1000);
    if (c.before) c.before(deck);
    d.render(1000);
    std::vector<float> heard = d.render(500);
    if (c.act) c.act(deck);
    for (int done = 0; done < c.framesAfter; done += 500) {
      std::vector<float> out = d.render(500);
      heard.insert(heard.end(), out.begin(), out.end());
    }
    if (c.framesAfter > 2000) { ASSERT_GE(DeckProbe(deck).state().loops.passes, 1); }
    float largest = 0.0f;
    for (size_t k = 2; k < heard.size(); k += 2) largest = std::max(largest, std::fabs(heard[k] - heard[k - 2]));
    EXPECT_LE(largest, c.seamless ? toneStep * 1.0001f : toneStep + 2 * amplitude / 64);
  }
}

// The renderer's steady stretches run in block form: how the device cuts the audio into calls
// must not change a single value, across grain boundaries, splices and the rise from the
// pause.
TEST(CSoundSourceRenderTest, KeyLockAndVarispeedRenderTheSameInCallsOfAnySize) {
  struct Case {
    char const* name;
    double speed;
    bool keyLock;
    int keyCents;
  };
  Case const cases[] = {
      {"key lock faster", 1.08, true, 0},
      {"key lock slower", 0.92, true, 0},
      {"key lock backwards", -1.08, true, 0},
      {"key lock and key shift", 1.08, true, 200},
      {"varispeed", 1.08, false, 0},
  };
  int const total = 10 * 3528;
  int const length = 80000;
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> reference;
    for (int call : {4410, 128, 117, 1}) {
      SCOPED_TRACE(call);
      LoadedDeck d;
      ASSERT_TRUE(d.load(length, jagged));
      d.deck->SetMasterTempo(c.keyLock ? 1 : 0);
      if (c.keyCents != 0) d.deck->SetPitchKey(c.keyCents);
      d.playAt(40000.25, c.speed);
      std::vector<float> heard;
      for (int done = 0; done < total; done += call) {
        std::vector<float> const out = d.render(std::min(call, total - done));
        heard.insert(heard.end(), out.begin(), out.end());
      }
      if (reference.empty()) {
        reference = heard;
        continue;
      }
      ASSERT_EQ(heard.size(), reference.size());
      for (size_t i = 0; i < heard.size(); ++i) ASSERT_EQ(heard[i], reference[i]) << "value " << i;
    }
  }
}
