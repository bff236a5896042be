/*
 * Runs the mixer on constant or sine sources and checks the levels it computes and the samples it
 * writes to its buses. A typical test registers sources as channels, sets knobs, has Buses::mix
 * render a block, then compares chosen frames with values worked out from the decibel laws. The
 * later tests follow sound from block to block: they bound the step between neighbouring frames,
 * or drive two mixers through identical knob moves and compare their buses bit for bit. The mixer
 * is given the sources by address, so these have to stay alive and in place while blocks are
 * mixed.
 */
#include "dsp/mixer/CQVMixer.h"

#include <gtest/gtest.h>

#include <functional>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "common/RealtimeCheck.h"
#include "dsp/mixer/MixerLaws.h"
#include "tests/dsp/mixer/FakeMixerSource.h"

namespace {

// A level of 0 gives minus infinity, which no tolerance can match, so the tables below mark
// silence with -1000 and compare those levels with 0 directly. For scale, 0.5 gives about -6.02.
float db(float level) { return 20.0f * std::log10(level); }

// Five buses of one block, as the audio output holds them.
struct Buses {
  // The size is the upper limit for the frame count later passed to mix, because nothing there
  // checks the two against each other.
  explicit Buses(int frames = 512) : deckA(frames), deckB(frames), sampler(frames), phones(frames), master(frames) {}
  std::vector<std::array<float, 2>> deckA, deckB, sampler, phones, master;
  // Views the vector's storage as rows of left and right samples, the form the mixer takes. This
  // relies on std::array<float, 2> being laid out like float[2], and the pointer is good only
  // while the vector is not resized.
  float (*p(std::vector<std::array<float, 2>>& v))[2] { return reinterpret_cast<float(*)[2]>(v.data()); }
  void mix(CQVMixer& m, int frames) {
    float (*decks[2])[2] = {p(deckA), p(deckB)};
    m.GetOutputSignalForExternalMixer(decks, p(sampler), p(phones), p(master), frames);
  }
};

// The application's set-up: decks on 0 and 1, pre-listen on 2, samplers from 3.
struct AppMixer {
  // Each source plays its own constant, 0.5, 0.25 or 0.125. Sums of these are exact in float, and
  // the value of a sum shows which sources are in it.
  AppMixer() : mixer(22050), a(0, 0.5f, 0.5f), b(1, 0.25f, 0.25f), preview(2, 0.125f, 0.125f) {
    mixer.AddMixerChannel(&a);
    mixer.AddMixerChannel(&b);
    mixer.AddMixerChannel(&preview);
    // Channel 2 gets the veto and a full cue fader but no main fader position, so it is heard in
    // the headphones regardless of the cue/program knob and stays off the program buses.
    mixer.SetVetoPgmMix(2, 1);
    mixer.SetFadersTotalPositions(128);
    mixer.SetCrossfaderTotalPositions(128);
    mixer.SetCrossfaderCurveStartPoint(50, false);
    mixer.SetCrossfaderChannel(1, 0);
    mixer.SetCrossfaderChannel(0, 1);
    mixer.SetCuePFLFaderPosition(2, 127);
    mixer.SetFaderPosition(0, 127);
    mixer.SetFaderPosition(1, 127);
  }
  // Receives the addresses of the sources declared below, so an AppMixer must stay where it was
  // built.
  CQVMixer mixer;
  FakeMixerSource a, b, preview;
};

TEST(CQVMixerTest, FaderLaw) {
  struct Case {
    int position;
    float expectedDb;  // -1000: silent
  };
  // The curve constant depends only on the number of positions, so one value serves the whole
  // table. Positions run from 0 to 127, and only 0 is true silence: position 1 still lets through
  // -86.82 dB.
  double k = mixerlaws::curveConstant(128);
  for (Case c : {Case{127, 0.0f}, Case{126, -0.036f}, Case{110, -0.83f}, Case{1, -86.82f}, Case{0, -1000.0f}}) {
    float level = mixerlaws::faderLevel(c.position, 128, k);
    if (c.expectedDb == -1000.0f)
      EXPECT_EQ(level, 0.0f);
    else
      EXPECT_NEAR(db(level), c.expectedDb, 0.01f) << c.position;
  }
}

TEST(CQVMixerTest, CrossfaderCurveWithStartPoint50) {
  // The two sides mirror each other around the middle of 0 to 127. Deck B at 50 matches deck A at
  // 127 - 50 = 77, both at -3.86 dB, and B at 1 matches A at 126.
  AppMixer app;
  struct Case {
    int position;
    float aDb, bDb;  // -1000: silent
  };
  // Each side is full from its own end to the start point (50), then falls along the curve.
  for (Case c : {Case{0, 0.0f, -1000.0f}, Case{50, 0.0f, -3.86f}, Case{77, -3.86f, 0.0f}, Case{126, -84.82f, 0.0f},
                 Case{127, -1000.0f, 0.0f}, Case{1, 0.0f, -84.82f}}) {
    app.mixer.SetCrossfaderPosition(c.position);
    float a = app.mixer.crossfaderLevelOf(0);
    float b = app.mixer.crossfaderLevelOf(1);
    if (c.aDb == -1000.0f) EXPECT_EQ(a, 0.0f) << c.position;
    else EXPECT_NEAR(db(a), c.aDb, 0.02f) << c.position;
    if (c.bDb == -1000.0f) EXPECT_EQ(b, 0.0f) << c.position;
    else EXPECT_NEAR(db(b), c.bDb, 0.02f) << c.position;
  }
}

TEST(CQVMixerTest, HardCutSwitchesBetween63And64) {
  AppMixer app;
  // A start point of -1 replaces the curve with a switch. With 128 positions the middle falls at
  // 63.5, so 63 belongs wholly to deck A and 64 wholly to deck B.
  app.mixer.SetCrossfaderCurveStartPoint(-1, false);
  app.mixer.SetCrossfaderPosition(63);
  EXPECT_EQ(app.mixer.crossfaderLevelOf(0), 1.0f);
  EXPECT_EQ(app.mixer.crossfaderLevelOf(1), 0.0f);
  app.mixer.SetCrossfaderPosition(64);
  EXPECT_EQ(app.mixer.crossfaderLevelOf(0), 0.0f);
  EXPECT_EQ(app.mixer.crossfaderLevelOf(1), 1.0f);
}

TEST(CQVMixerTest, OutOfRangeStartPointOnlyStoresTheCustomSwitch) {
  AppMixer app;
  // Position 76 lies past the start point 50, on deck A's falling part, where its level is a
  // little above the -3.86 dB reached at 77. Being neither 0 nor full, it shows both that the
  // rejected start point changes nothing and that the later switch does.
  app.mixer.SetCrossfaderPosition(76);
  float before = app.mixer.crossfaderLevelOf(0);
  app.mixer.SetCrossfaderCurveStartPoint(126, true);  // 126 > 128 - 3
  EXPECT_EQ(app.mixer.crossfaderLevelOf(0), before);
  app.mixer.SetCrossfaderPosition(76);  // the custom switch is now on: the (empty) custom table rules
  EXPECT_EQ(app.mixer.crossfaderLevelOf(0), 0.0f);
}

TEST(CQVMixerTest, CueProgramKnobEnds) {
  AppMixer app;
  // At either end the losing side drops to -90 dB and not to zero, so the test measures it in
  // decibels.
  app.mixer.SetCuePgmMixPosition(0);
  EXPECT_FLOAT_EQ(app.mixer.cueAmount(), 1.0f);
  EXPECT_NEAR(db(app.mixer.programAmount()), -90.0f, 0.01f);
  app.mixer.SetCuePgmMixPosition(127);
  EXPECT_NEAR(db(app.mixer.cueAmount()), -90.0f, 0.01f);
  EXPECT_FLOAT_EQ(app.mixer.programAmount(), 1.0f);
}

TEST(CQVMixerTest, CueCrossfaderSetsCueLevelsBySide) {
  AppMixer app;
  // Neither deck was given a cue fader position, so the levels read here come from this call.
  // Channel 2 is at 1 from its own cue fader at 127.
  app.mixer.SetCuePFLMixPosition(0);
  EXPECT_FLOAT_EQ(app.mixer.cueLevelOf(0), 1.0f);
  EXPECT_NEAR(db(app.mixer.cueLevelOf(1)), -90.0f, 0.01f);
  EXPECT_FLOAT_EQ(app.mixer.cueLevelOf(2), 1.0f) << "a channel without a side keeps its cue level";
}

TEST(CQVMixerTest, ChannelWithoutFaderIsSilentOnTheProgramBuses) {
  CQVMixer mixer(22050);
  // The source plays 0.5, so the zeros below come from the fader never having been set, not from a
  // silent input.
  FakeMixerSource s(0, 0.5f, 0.5f);
  mixer.AddMixerChannel(&s);
  Buses buses;
  buses.mix(mixer, 512);
  for (auto& f : buses.master) EXPECT_EQ(f[0], 0.0f);
  for (auto& f : buses.deckA) EXPECT_EQ(f[0], 0.0f);
}

TEST(CQVMixerTest, FaderStepRampsToFullLevelIn100Frames) {
  CQVMixer mixer(22050);
  FakeMixerSource s(0, 1.0f, 1.0f);
  mixer.AddMixerChannel(&s);
  mixer.SetFaderPosition(0, 127);
  Buses buses;
  buses.mix(mixer, 512);
  // The ramp multiplies level plus one by a fixed factor, which lets it start from zero. With
  // 2^(1/100) per frame, frame 0 gives about 0.007, frame 49 gives 2^0.5 - 1 = 0.414 and frame 99
  // gives 2 - 1 = 1.
  double mul = std::pow(2.0, 1.0 / 100.0);
  for (int f = 0; f < 100; ++f) EXPECT_NEAR(buses.master[f][0], std::pow(mul, f + 1) - 1.0, 1e-5) << f;
  EXPECT_NEAR(buses.master[99][0], 1.0f, 1e-5f);
  for (int f = 100; f < 512; ++f) EXPECT_FLOAT_EQ(buses.master[f][0], 1.0f) << f;
  EXPECT_FLOAT_EQ(buses.deckA[511][0], 1.0f) << "deck bus carries the master level too (1 here)";
}

TEST(CQVMixerTest, SwitchedOffCrossfaderAndVolumeGivesStripTimesGain) {
  AppMixer app;
  app.mixer.SetFaderPosition(0, 10);
  app.mixer.SetCrossfaderPosition(127);  // deck A crossfaded out
  app.mixer.SetMasterVolume(60);
  app.mixer.SetChannelGain(0, 6.0f);
  // With the switch at 0, the fader at 10, the crossfader and the master volume no longer shape
  // the deck buses; the channel gain still does. The 6 dB gain is a factor of about 1.995, so deck
  // A carries about 0.998. The master bus takes 0.75 of the sum of both decks, times the master
  // level.
  app.mixer.SetEnableCrossfaderAndVolume(0);
  Buses buses;
  buses.mix(app.mixer, 256);
  float gain = std::pow(10.0f, 6.0f / 20.0f);
  EXPECT_NEAR(buses.deckA[200][0], 0.5f * gain, 1e-5f);
  EXPECT_NEAR(buses.deckB[200][0], 0.25f, 1e-5f);
  float masterLevel = app.mixer.masterLevel();
  EXPECT_NEAR(buses.master[200][0], 0.75f * (0.5f * gain + 0.25f) * masterLevel, 1e-5f);
}

TEST(CQVMixerTest, PassOrderBeforeAnySamples) {
  std::vector<std::string> calls;
  CQVMixer mixer(22050);
  // The sources share one log, so the order across channels shows as well as the order within one.
  // Each preparation pass must finish for all three channels before the next begins, and no
  // samples are fetched until the third is done.
  FakeMixerSource s0(0, 0, 0, &calls), s1(1, 0, 0, &calls), s2(2, 0, 0, &calls);
  for (auto* s : {&s0, &s1, &s2}) mixer.AddMixerChannel(s);
  Buses buses;
  buses.mix(mixer, 64);
  std::vector<std::string> expected = {"ch0:prep0", "ch1:prep0", "ch2:prep0", "ch0:prep1", "ch1:prep1", "ch2:prep1",
                                       "ch0:prep2", "ch1:prep2", "ch2:prep2", "ch0:get",   "ch1:get",   "ch2:get"};
  EXPECT_EQ(calls, expected);
}

TEST(CQVMixerTest, HeadphonesTakeVetoedChannelsAtFullCue) {
  AppMixer app;
  app.mixer.SetCuePgmMixPosition(127);  // cue amount at -90 dB for channels that are not vetoed
  Buses buses;
  buses.mix(app.mixer, 256);
  // Pre-listen (vetoed, cue fader 127) at full level, plus the program at amount 1.
  float program = buses.master[200][0] / app.mixer.masterLevel();
  // The program share is taken from the master bus with the master level divided out, so the test
  // does not depend on how faders and crossfader combine. Frame 200 lies beyond the 100 frames of
  // a fader ramp. Without the veto, the 0.125 would have been cut by 90 dB.
  EXPECT_NEAR(buses.phones[200][0], 0.125f + program, 1e-4f);
}

TEST(CQVMixerTest, MicrophoneOffZeroesItsBufferAndOnReachesTheBuses) {
  CQVMixer mixer(22050);
  FakeMixerSource mic(9, 0.5f, 0.5f);
  mixer.AddMixerMicrophoneChannel(&mic);
  Buses buses;
  buses.mix(mixer, 128);
  EXPECT_EQ(buses.master[10][0], 0.0f);
  // The switch acts without a ramp: frame 10 of the next block already carries the full 0.5, where
  // a fader would still be on its way up.
  mixer.SetMicrophoneOn(1);
  buses.mix(mixer, 128);
  EXPECT_FLOAT_EQ(buses.master[10][0], 0.5f);
  // The headphones also hear the program at the knob's program amount (-90 dB at rest).
  EXPECT_FLOAT_EQ(buses.phones[10][0], 0.5f + 0.5f * mixer.programAmount());
  EXPECT_FLOAT_EQ(buses.sampler[10][0], 0.5f);
}

TEST(CQVMixerTest, Meters) {
  AppMixer app;
  float l, r;
  // The application's mixer has three channels, so 16 names none of them and both sides report the
  // fixed -320.
  app.mixer.VUGetChannelRms(16, l, r);
  EXPECT_EQ(l, -320.0f);
  EXPECT_EQ(r, -320.0f);

  CQVMixer mixer(22050);
  FakeMixerSource silent(0, 0.0f, 0.0f), tone(1, 0.5f, 0.5f);
  mixer.AddMixerChannel(&silent);
  mixer.AddMixerChannel(&tone);
  // No fader is set in this mixer, yet the tone channel still measures its full level: the meter
  // reads the signal ahead of the fader, with the channel gain added. Here that is about -6.02 - 6
  // = -12.02 dB.
  mixer.SetChannelGain(1, -6.0f);
  Buses buses(1000);
  buses.mix(mixer, 1000);
  mixer.VUGetChannelRms(0, l, r);
  EXPECT_NEAR(l, -250.7f, 0.1f) << "the 1e-25 offset, not the -159.35 floor";
  mixer.VUGetChannelRms(1, l, r);
  EXPECT_NEAR(l, db(0.5f) + mixer.GetChannelGain(1), 0.1f) << "power of 0.5, plus the channel gain";
  // Nothing was mixed since the previous reading, so the empty measurement gives its floor of
  // -159.35 dB plus the gain, about -165.35.
  mixer.VUGetChannelRms(1, l, r);
  EXPECT_NEAR(l, -159.35f + mixer.GetChannelGain(1), 1e-3f) << "reading restarts the measurement";
  // The gain has a lower limit, so -400 is stored as -318.7.
  mixer.SetChannelGain(1, -400.0f);
  EXPECT_FLOAT_EQ(mixer.GetChannelGain(1), -318.7f);
}

TEST(CQVMixerTest, BalanceFactors) {
  struct Case {
    float balance, left, right;
  };
  CQVMixer mixer(64);
  // Balance only ever lowers the side it moves away from. At -0.25 the right side falls to 1 -
  // 0.25 = 0.75 and the left stays at 1; 3 is limited to 1, which silences the left.
  for (Case c : {Case{0.0f, 1.0f, 1.0f}, Case{-0.25f, 1.0f, 0.75f}, Case{0.5f, 0.5f, 1.0f}, Case{3.0f, 0.0f, 1.0f}}) {
    mixer.SetMasterBalance(c.balance);
    EXPECT_FLOAT_EQ(mixer.leftBalance(), c.left) << c.balance;
    EXPECT_FLOAT_EQ(mixer.rightBalance(), c.right) << c.balance;
  }
}

TEST(CQVMixerTest, OversizedRequestIsClampedNotOverrun) {
  CQVMixer mixer(64);
  FakeMixerSource s(0, 1.0f, 1.0f);
  mixer.AddMixerChannel(&s);
  mixer.SetFaderPosition(0, 127);
#ifdef NDEBUG
  // The buses hold all 200 requested frames, though the mixer was built for blocks of 64. Frame
  // 150 is past both that limit and the 100-frame fader ramp, so a mix that really ran so far
  // would show 1 there.
  Buses buses(200);
  buses.mix(mixer, 200);
  EXPECT_EQ(buses.master[150][0], 0.0f) << "frames past the block are silence";
#else
  GTEST_SKIP() << "debug builds assert on an oversized request";
#endif
}

TEST(CQVMixerTest, MixAllocatesAndLocksNothing) {
  AppMixer app;
  std::vector<std::unique_ptr<FakeMixerSource>> samplers;
  for (int i = 0; i < 8; ++i) {
    // Each source is held by pointer because the mixer keeps using its address while the vector
    // grows and moves its elements.
    samplers.push_back(std::make_unique<FakeMixerSource>(3 + i, 0.1f, 0.1f));
    int ch = app.mixer.AddMixerChannel(samplers.back().get());
    app.mixer.SetFaderPosition(ch, 127);
    app.mixer.SetVetoPgmMix(ch, 1);
  }
  FakeMixerSource mic(20, 0.1f, 0.1f);
  app.mixer.AddMixerMicrophoneChannel(&mic);
  app.mixer.SetMicrophoneOn(1);
  // Allocated before the violation count is cleared, and larger than the 1024 frames of the
  // longest block, so the buses add no allocation to the watched part.
  Buses buses(4410);
  rtcheck::resetViolations();
  for (int block = 0; block < 200; ++block) {  // about four seconds of audio
    if (block % 20 == 0) app.mixer.SetCrossfaderPosition(block % 128);
    // Lives until the end of the loop body, so it covers the mix alone. The crossfader is moved
    // before it is created and is not held to the same rule.
    rtcheck::ScopedAudioCallback callback;
    buses.mix(app.mixer, block % 2 ? 441 : 1024);
  }
  EXPECT_EQ(rtcheck::violationCount(), 0u) << rtcheck::lastViolation();
}

// A deck playing a sine, for listening to how levels move.
class SineMixerSource : public FakeMixerSource {
 public:
  SineMixerSource(double hz, float amplitude) : FakeMixerSource(0, 0.0f, 0.0f), hz_(hz), amplitude_(amplitude) {}
  // The frame counter carries on from call to call, so the sine has no break at block edges that
  // could be mistaken for a jump in level.
  void GetSamples(float* samples, int frames) override {
    for (int i = 0; i < frames; ++i, ++n_)
      samples[2 * i] = samples[2 * i + 1] =
          amplitude_ * static_cast<float>(std::sin(2.0 * M_PI * hz_ * static_cast<double>(n_) / 44100.0));
  }

 private:
  double hz_;
  float amplitude_;
  long n_ = 0;
};

// Each level knob thrown end to end between every two blocks, with a sine on deck A: the bus
// that level reaches never steps from one frame to the next further than the sine does plus
// an even share of the move.
TEST(CQVMixerTest, LevelsGlideAcrossTheBlock) {
  using Bus = std::vector<std::array<float, 2>> Buses::*;
  struct Case {
    char const* what;
    Bus bus;
    std::function<void(CQVMixer&, bool)> turn;
  };
  Case const cases[] = {
      {"master volume", &Buses::master, [](CQVMixer& m, bool up) { m.SetMasterVolume(up ? 127 : 0); }},
      {"master gain", &Buses::deckA, [](CQVMixer& m, bool up) { m.SetMasterGain(up ? 0.0f : -40.0f); }},
      {"balance", &Buses::master, [](CQVMixer& m, bool up) { m.SetMasterBalance(up ? -1.0f : 1.0f); }},
      {"monitor volume", &Buses::phones, [](CQVMixer& m, bool up) { m.SetMonitorVolume(up ? 127 : 0); }},
      {"cue and program", &Buses::phones,
       [](CQVMixer& m, bool up) {
         // Once the fader has ramped down, the headphones carry the cue alone. With the program
         // left up, its rise would cover the fall of the cue and hide a jump.
         m.SetFaderPosition(0, 0);  // the program silent, the cue not
         m.SetCuePgmMixPosition(up ? 127 : 0);
       }},
      {"talk-over", &Buses::deckA, [](CQVMixer& m, bool up) { m.SetTalkOver(up ? 0 : 1); }},
      {"direct deck gain", &Buses::deckA,
       [](CQVMixer& m, bool up) {
         m.SetEnableCrossfaderAndVolume(0);
         m.SetChannelGain(0, up ? 0.0f : -40.0f);
       }},
  };
  float const amplitude = 0.5f;
  double const hz = 440.0;
  for (int block : {64, 441}) {
    // The first term is the sine's steepest step, about 0.0313, and the second spreads a
    // full-scale move evenly over the block. For 64 frames that makes (0.0313 + 0.0078) * 1.01,
    // about 0.0395, while a level applied at once could jump by up to 0.5.
    double const bound = (2.0 * M_PI * hz / 44100.0 * amplitude + amplitude / block) * 1.01;
    for (Case const& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << ", blocks of " << block);
      // A new mixer for each case keeps one knob's final position out of the next case.
      CQVMixer mixer(4096);
      SineMixerSource deck(hz, amplitude);
      mixer.AddMixerChannel(&deck);
      mixer.SetFaderPosition(0, 127);
      mixer.SetCuePFLFaderPosition(0, 127);
      mixer.SetCrossfaderTotalPositions(128);
      Buses buses(block);
      for (int b = 0; b < 4; ++b) buses.mix(mixer, block);  // past the fader's own ramp
      // Starting from the last settled frame, and carrying the value on from block to block,
      // counts the step across each block edge too, which is where a level applied at once would
      // show.
      float previous = (buses.*c.bus)[block - 1][0];
      double largest = 0.0;
      for (int b = 0; b < 20; ++b) {
        c.turn(mixer, b % 2 == 0);
        buses.mix(mixer, block);
        for (int f = 0; f < block; ++f) {
          float const v = (buses.*c.bus)[f][0];
          largest = std::max(largest, std::fabs(double(v) - previous));
          previous = v;
        }
      }
      EXPECT_LT(largest, bound);
    }
  }
}

// Plays a sine, or silence written as +0 (what a stopped player writes) or as -0, which the
// mixer takes through the same passes as sound.
class GatedSineSource : public FakeMixerSource {
 public:
  enum class Play { Sound, PositiveZero, NegativeZero };
  GatedSineSource(int id, double hz) : FakeMixerSource(id, 0.0f, 0.0f), hz_(hz) {}
  void GetSamples(float* samples, int frames) override {
    // The counter also advances during silence, so two sources with different kinds of silence
    // stay in phase and resume on the same sample.
    for (int i = 0; i < frames; ++i, ++n_) {
      float v = 0.25f * static_cast<float>(std::sin(2.0 * M_PI * hz_ * static_cast<double>(n_) / 44100.0));
      if (play != Play::Sound) v = play == Play::PositiveZero ? 0.0f : -0.0f;
      samples[2 * i] = v;
      // The right side is half the left, so swapped or merged sides would change the result. Half
      // of -0 is still -0, so both sides keep the chosen kind of zero.
      samples[2 * i + 1] = 0.5f * v;
    }
  }
  Play play = Play::Sound;

 private:
  double hz_;
  long n_ = 0;
};

// The application's channels (decks, pre-listen, two samplers), all heard in the headphones,
// with every level that reaches a sampler or the headphones turned between blocks of changing
// sizes.
struct KnobbedMixer {
  static constexpr int kChannels = 5;
  KnobbedMixer() : mixer(1024), sources{{0, 330.0}, {1, 440.0}, {2, 550.0}, {3, 660.0}, {4, 770.0}} {
    for (auto& s : sources) mixer.AddMixerChannel(&s);
    mixer.SetCrossfaderChannel(1, 0);
    mixer.SetCrossfaderChannel(0, 1);
    for (int c = 0; c < kChannels; ++c) {
      mixer.SetFaderPosition(c, 127);
      mixer.SetCuePFLFaderPosition(c, 100);
    }
    mixer.SetVetoPgmMix(2, 1);
    mixer.SetVetoPgmMix(4, 1);
  }
  // Depends on the block number alone, so two mixers taken through the same blocks receive
  // identical settings. The periods 2, 3, 4, 5 and 7 make the moves meet in changing combinations.
  // The cue fader stays in range as long as block is at most 127.
  void turnKnobs(int block) {
    mixer.SetFaderPosition(3, block % 3 == 0 ? 40 : 127);
    if (block % 4 == 0) mixer.SetCuePFLFaderPosition(4, 127 - block);
    if (block % 5 == 0) mixer.SetChannelGain(3, -0.5f * block);
    mixer.SetCuePgmMixPosition(block % 2 == 0 ? 30 : 90);
    mixer.SetMonitorVolume(block % 3 == 0 ? 60 : 120);
    mixer.SetMasterVolume(block % 7 == 0 ? 100 : 127);
  }
  void mix(int frames, bool phonesHeard) {
    float (*decks[2])[2] = {buses.p(buses.deckA), buses.p(buses.deckB)};
    // A null headphone bus tells the mixer that nobody is listening; the other buses are still
    // filled.
    mixer.GetOutputSignalForExternalMixer(decks, buses.p(buses.sampler), phonesHeard ? buses.p(buses.phones) : nullptr,
                                          buses.p(buses.master), frames);
  }
  CQVMixer mixer;
  GatedSineSource sources[kChannels];
  Buses buses{1024};
};

// Compares bits, not values, so +0 and -0 count as different although == calls them equal. Only
// the frames just mixed are compared, since the rest of a bus may still hold an earlier, longer
// block.
bool sameBus(std::vector<std::array<float, 2>> const& a, std::vector<std::array<float, 2>> const& b, int frames) {
  return std::memcmp(a.data(), b.data(), sizeof(a[0]) * static_cast<size_t>(frames)) == 0;
}

// The blocks of 64 and 1 are shorter than the 100-frame fader ramp, and 1024 is the full size
// KnobbedMixer is built for.
constexpr int kBlockSizes[] = {64, 441, 117, 1024, 1};

// Silence skips the passes that would only add zeros: with the samplers and the pre-listen
// player stopped and started while their faders, cue levels and gains move, every bus and
// meter comes out bit for bit as when that silence goes through them (as -0).
TEST(CQVMixerTest, SilentChannelsMixBitForBitAsSound) {
  using Play = GatedSineSource::Play;
  KnobbedMixer skipping, reference;
  for (int block = 0; block < 40; ++block) {
    int const frames = kBlockSizes[block % 5];
    for (int c : {2, 3, 4}) {
      // Each channel changes state at its own pace: channel 2 every 4 blocks, 3 every 5 and 4
      // every 6, all starting silent. Channel 2 is silent in blocks 0 to 3 and sounds in 4 to 7,
      // so starts and stops fall on different knob moves and block sizes.
      bool const silent = (block / (c + 2)) % 2 == 0;
      skipping.sources[c].play = silent ? Play::PositiveZero : Play::Sound;
      reference.sources[c].play = silent ? Play::NegativeZero : Play::Sound;
    }
    skipping.turnKnobs(block);
    reference.turnKnobs(block);
    skipping.mix(frames, true);
    reference.mix(frames, true);
    using Bus = std::vector<std::array<float, 2>> Buses::*;
    for (Bus bus : {&Buses::deckA, &Buses::deckB, &Buses::sampler, &Buses::phones, &Buses::master})
      ASSERT_TRUE(sameBus(skipping.buses.*bus, reference.buses.*bus, frames)) << "block " << block;
    // Reading a meter restarts it, so both mixers must be read at the same block. Each reading
    // covers six blocks; the first, after block 5, covers a stretch in which channel 4 was silent
    // throughout.
    if (block % 6 == 5) {
      for (int c = 0; c < KnobbedMixer::kChannels; ++c) {
        float l1, r1, l2, r2;
        skipping.mixer.VUGetChannelRms(c, l1, r1);
        reference.mixer.VUGetChannelRms(c, l2, r2);
        EXPECT_EQ(l1, l2) << "channel " << c << ", block " << block;
        EXPECT_EQ(r1, r2) << "channel " << c << ", block " << block;
      }
    }
  }
}

// Nobody hears the headphones (no bus given): their mix is not made, but the cue and monitor
// levels turned meanwhile have moved on, so the headphones come back bit for bit as if they
// had been mixed all along; the other buses never change.
TEST(CQVMixerTest, UnheardHeadphonesComeBackAsIfMixedAllAlong) {
  KnobbedMixer unheard, heard;
  for (int block = 0; block < 30; ++block) {
    int const frames = kBlockSizes[block % 5];
    // The headphones are missing for blocks 0 to 11 and again for block 20 alone, which tries both
    // a long absence from the start and a single gap in the middle of playing.
    bool const phonesHeard = block >= 12 && block % 10 != 0;
    unheard.turnKnobs(block);
    heard.turnKnobs(block);
    unheard.mix(frames, phonesHeard);
    heard.mix(frames, true);
    using Bus = std::vector<std::array<float, 2>> Buses::*;
    for (Bus bus : {&Buses::deckA, &Buses::deckB, &Buses::sampler, &Buses::master})
      ASSERT_TRUE(sameBus(unheard.buses.*bus, heard.buses.*bus, frames)) << "block " << block;
    // An unheard block leaves the old samples in this mixer's headphone bus, so the two can be
    // compared only when both were mixed.
    if (phonesHeard) {
      ASSERT_TRUE(sameBus(unheard.buses.phones, heard.buses.phones, frames)) << "block " << block;
    }
  }
}

}  // namespace
