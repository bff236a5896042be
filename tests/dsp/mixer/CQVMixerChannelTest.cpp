#include "dsp/mixer/CQVMixerChannel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/RealtimeCheck.h"
#include "dsp/effects/CEffectAmplitudes.h"
#include "dsp/effects/CEffectBeatSplice.h"
#include "dsp/effects/CEffectBitCrusher.h"
#include "dsp/effects/CEffectCutoffFilter.h"
#include "dsp/effects/CEffectEqualizerIIR.h"
#include "dsp/effects/CEffectFlangers.h"
#include "dsp/effects/CEffectPhaser.h"
#include "dsp/effects/CEffectReverbs.h"
#include "dsp/nreverb/CEffectPlateReverb.h"
#include "tests/dsp/ConcurrentRun.h"
#include "tests/dsp/effects/EffectSignals.h"
#include "tests/dsp/mixer/FakeMixerSource.h"

namespace {

// Plays a prepared signal from its start, with a tempo; counts the blocks it was asked for.
class SignalSource : public QVAudioSignalSource {
 public:
  SignalSource(Signal signal, float bpm) : signal_(std::move(signal)), bpm_(bpm) {}
  void GetSamples(float* samples, int frames) override {
    ++blocks;
    for (int i = 0; i < 2 * frames; ++i) {
      size_t const at = pos_ + static_cast<size_t>(i);
      samples[i] = at < signal_.size() ? signal_[at] : 0.0f;
    }
    pos_ += 2 * static_cast<size_t>(frames);
  }
  void GetSamplesShort(short*, int) override {}
  float GetCurrentBPM() override { return bpm_; }
  int GetCurrentPos() override { return static_cast<int>(pos_ / 2); }
  int GetLength() override { return frameCount(signal_); }
  void BeforeGetSamples(int) override {}
  int blocks = 0;

 private:
  Signal signal_;
  size_t pos_ = 0;
  float bpm_;
};

// Runs `frames` frames out of the strip in blocks, and returns them.
Signal pull(CQVMixerChannel& strip, int frames, int block = 512) {
  Signal out(2 * static_cast<size_t>(frames));
  for (int done = 0; done < frames; done += block) strip.GetSamples(out.data() + 2 * done, std::min(block, frames - done));
  return out;
}

constexpr int kNo = -1;

// One slot as a full strip must set it up: the effect, parameter 10 and 0 as the set-up
// leaves them where the effect reports them (kNo: the effect keeps its parameter 0 to itself),
// whether it runs from the start, whether the strip drives it by dry/wet, and the parameters
// the knobs reach (kNo: none).
struct SlotCase {
  int slot;
  std::function<bool(CEffect*)> isType;
  std::function<CEffect*(QVAudioSignalSource*)> make;  // a fresh effect of the same kind
  int parameter10, parameter0;
  bool running, dryWet;
  int knob1, knob2;
};

template <class T>
SlotCase row(int slot, int p10, int p0, bool running, bool dryWet, int knob1, int knob2) {
  return {slot,
          [](CEffect* fx) { return dynamic_cast<T*>(fx) != nullptr; },
          [](QVAudioSignalSource* source) { return static_cast<CEffect*>(new T(nullptr, source)); },
          p10, p0, running, dryWet, knob1, knob2};
}

std::vector<SlotCase> fullStripLayout() {
  return {
      row<CEffectAmplitudes>(0, kNo, 0, false, true, 1, kNo),
      row<CEffectAmplitudes>(1, kNo, 1, false, true, 1, kNo),
      row<CEffectFlangers>(2, kNo, 5, false, true, kNo, kNo),
      row<CEffectFlangers>(3, kNo, 0, false, true, kNo, kNo),
      row<CEffectFlangers>(4, kNo, 1, false, true, 1, 2),
      row<CEffectFlangers>(5, kNo, 2, false, true, kNo, kNo),
      row<CEffectFlangers>(6, kNo, 3, false, true, 1, 2),
      row<CEffectFlangers>(7, kNo, 4, false, true, 1, kNo),
      row<CEffectPlateReverb>(8, kNo, kNo, false, true, 1, 2),
      row<CEffectReverbs>(9, kNo, 1, false, true, 1, 2),
      row<CEffectPhaser>(10, kNo, kNo, false, true, 0, kNo),
      row<CEffectEqualizerIIR>(11, kNo, kNo, true, false, kNo, kNo),
      row<CEffectBitCrusher>(15, kNo, 0, false, false, kNo, kNo),
      row<CEffectBeatSplice>(16, kNo, kNo, false, false, kNo, kNo),
      row<CEffectCutoffFilter>(17, 1, 0, false, false, 1, kNo),
      row<CEffectCutoffFilter>(18, 2, 0, false, false, 1, kNo),
      row<CEffectCutoffFilter>(19, 0, 500, true, false, 1, kNo),
  };
}

TEST(CQVMixerChannelTest, FullStripSlotLayoutAndSetUp) {
  CQVMixerChannel strip(nullptr, nullptr, CQVMixerChannel::kFullStrip);
  std::vector<SlotCase> const cases = fullStripLayout();
  for (int slot = -1; slot <= CQVMixerChannel::kSlots; ++slot) {
    auto c = std::find_if(cases.begin(), cases.end(), [slot](SlotCase const& k) { return k.slot == slot; });
    CEffect* fx = strip.GetFx(slot);
    if (c == cases.end()) {
      EXPECT_EQ(fx, nullptr) << "slot " << slot << " stays empty";
      EXPECT_FALSE(CQVMixerChannel::SlotUsesDryWet(slot));
      continue;
    }
    ASSERT_NE(fx, nullptr) << "slot " << slot;
    EXPECT_TRUE(c->isType(fx)) << "slot " << slot;
    EXPECT_EQ(fx->isRunning(), c->running) << "slot " << slot;
    EXPECT_EQ(CQVMixerChannel::SlotUsesDryWet(slot), c->dryWet) << "slot " << slot;
    EXPECT_EQ(fx->getdrywetmix(), slot == CQVMixerChannel::kEqSlot ? 1.0f : 0.0f) << "slot " << slot;
    if (c->parameter10 != kNo) {
      EXPECT_EQ(fx->getparam(10), c->parameter10) << "slot " << slot;
    }
    if (c->parameter0 != kNo && !c->dryWet) {
      EXPECT_EQ(fx->getparam(0), c->parameter0) << "slot " << slot;
    }
  }
  EXPECT_EQ(strip.kind(), CQVMixerChannel::kFullStrip);

  CQVMixerChannel plain(nullptr, nullptr, CQVMixerChannel::kPlainStrip);
  for (int slot = 0; slot < CQVMixerChannel::kSlots; ++slot) EXPECT_EQ(plain.GetFx(slot), nullptr);
}

// The dry/wet effects keep their preset to themselves: a slot must sound exactly like a fresh
// effect of its kind given the preset of the table, tempo and all.
TEST(CQVMixerChannelTest, DryWetSlotsSoundLikeTheirPreset) {
  TempoSource tempo(128.0f);
  CQVMixerChannel strip(&tempo, nullptr, CQVMixerChannel::kFullStrip);
  Signal const input = sineSignal(4096, 220.0, 0.4f);
  for (SlotCase const& c : fullStripLayout()) {
    if (!c.dryWet) continue;
    std::unique_ptr<CEffect> reference(c.make(&tempo));
    if (c.parameter0 != kNo) reference->setparam(0, c.parameter0);
    reference->setdrywetmix(1.0f);
    strip.SetFxDryWet(c.slot, 1.0f);
    Signal heard = input, expected = input;
    runBlocks(*strip.GetFx(c.slot), heard, 512, 128.0f, Drive::DryWet);
    runBlocks(*reference, expected, 512, 128.0f, Drive::DryWet);
    EXPECT_EQ(heard, expected) << "slot " << c.slot;
    EXPECT_NE(heard, input) << "slot " << c.slot << " changes the sound";
  }
}

TEST(CQVMixerChannelTest, KnobsReachTheParametersOfTheirSlot) {
  CQVMixerChannel strip(nullptr, nullptr, CQVMixerChannel::kFullStrip);
  for (SlotCase const& c : fullStripLayout()) {
    CEffect* fx = strip.GetFx(c.slot);
    std::vector<int> before;
    for (int p : {0, 1, 2}) before.push_back(fx->getparam(p));
    strip.SetFxParam1(c.slot, 0.25f);
    strip.SetFxParam2(c.slot, 0.625f);
    for (int p : {0, 1, 2}) {
      int expected = before[p];
      // The reverb takes its knobs but keeps nothing of them to read back.
      bool const kept = !dynamic_cast<CEffectPlateReverb*>(fx);
      if (p == c.knob1 && kept) expected = 250;
      if (p == c.knob2 && kept) expected = 625;
      EXPECT_EQ(fx->getparam(p), expected) << "slot " << c.slot << " parameter " << p;
    }
    EXPECT_FLOAT_EQ(strip.GetFxParam1(c.slot), c.knob1 == kNo ? 0.0f : fx->getparam(c.knob1) / 1000.0f) << c.slot;
    EXPECT_FLOAT_EQ(strip.GetFxParam2(c.slot), c.knob2 == kNo ? 0.0f : fx->getparam(c.knob2) / 1000.0f) << c.slot;
  }
  // Slot 7 has no second knob; empty and out-of-range slots answer 0.
  EXPECT_EQ(strip.GetFxParam2(7), 0.0f);
  for (int slot : {12, 31, -1, 32}) {
    strip.SetFxParam1(slot, 0.5f);
    EXPECT_EQ(strip.GetFxParam1(slot), 0.0f);
  }
}

TEST(CQVMixerChannelTest, DryWetGoesToTheMixOrToParameterZero) {
  CQVMixerChannel strip(nullptr, nullptr, CQVMixerChannel::kFullStrip);
  struct Case {
    int slot;
    float x;
    float mix;       // the effect's dry/wet mix afterwards
    int parameter0;  // kNo: not looked at
  };
  for (Case c : {Case{15, 0.4f, 0.0f, 400}, Case{19, 0.3f, 0.0f, 300}, Case{17, 0.0f, 0.0f, 0},
                 Case{4, 0.4f, 0.4f, kNo}, Case{10, 0.75f, 0.75f, kNo}}) {
    CEffect* fx = strip.GetFx(c.slot);
    int const parameter0Before = fx->getparam(0);
    strip.SetFxDryWet(c.slot, c.x);
    EXPECT_FLOAT_EQ(strip.GetFxDryWet(c.slot), c.x) << "slot " << c.slot;
    EXPECT_FLOAT_EQ(fx->getdrywetmix(), c.mix) << "slot " << c.slot;
    EXPECT_EQ(fx->getparam(0), c.parameter0 == kNo ? parameter0Before : c.parameter0) << "slot " << c.slot;
  }
  strip.SetFxDryWet(13, 1.0f);
  EXPECT_EQ(strip.GetFxDryWet(13), 0.0f);
}

// Switching by the mix sets a value the next block reads; switching by running is a request
// the audio thread carries out at the start of its next block, never a start or stop (which
// clears the effect's history) on the calling thread.
TEST(CQVMixerChannelTest, EnableSwitchesByMixOrByARequestToTheAudioThread) {
  CQVMixerChannel strip(nullptr, nullptr, CQVMixerChannel::kFullStrip);
  strip.EnableFx(4, 1, 1);
  EXPECT_EQ(strip.GetFx(4)->getdrywetmix(), 1.0f);
  strip.EnableFx(4, 0, 1);
  EXPECT_EQ(strip.GetFx(4)->getdrywetmix(), 0.0f);

  // The bit crusher has no mix of its own: asked to start, it starts in the next block and
  // goes on while its amount is above 0.
  CEffect* crusher = strip.GetFx(15);
  strip.SetFxDryWet(15, 0.4f);
  strip.EnableFx(15, 1, 1);
  EXPECT_FALSE(crusher->isRunning()) << "not on the calling thread";
  std::vector<float> block(2 * 64, 0.25f);
  strip.GetSamples(block.data(), 64);
  EXPECT_TRUE(crusher->isRunning());
  EXPECT_EQ(crusher->getdrywetmix(), 0.0f) << "the mix is not its switch";

  // The deck filter knob runs from the start; a stop waits for the block too.
  strip.EnableFx(19, 0, 0);
  EXPECT_TRUE(strip.GetFx(19)->isRunning());
  strip.EnableFx(20, 1, 1);  // empty: nothing happens
}

TEST(CQVMixerChannelTest, EqualiserBandsKillsAndRounding) {
  CQVMixerChannel strip(nullptr, nullptr, CQVMixerChannel::kFullStrip);
  auto* eq = dynamic_cast<CEffectEqualizerIIR*>(strip.GetFx(CQVMixerChannel::kEqSlot));
  ASSERT_NE(eq, nullptr);

  // Whole dB reach the equaliser, rounded half to even as lrintf does; the value set is kept.
  struct Rounding {
    int band;
    float dB, sent;
  };
  for (Rounding r : {Rounding{1, 2.6f, 3.0f}, Rounding{3, -2.5f, -2.0f}, Rounding{2, -7.4f, -7.0f}}) {
    strip.SetEq(r.band, r.dB);
    EXPECT_FLOAT_EQ(strip.GetEq(r.band), r.dB);
    EXPECT_EQ(eq->bandGainDb(r.band - 1), r.sent) << "band " << r.band;
  }

  // A kill sends -40 (the equaliser's kill) and reads -90; a change while killed is kept for
  // the restore, which sends the value in whole dB.
  strip.SetEq(2, 6.0f);
  strip.SetEqKill(2, 1);
  EXPECT_EQ(strip.GetEq(2), -90.0f);
  EXPECT_EQ(eq->bandGainDb(1), -100.0f);
  strip.SetEq(2, 6.2f);
  EXPECT_EQ(eq->bandGainDb(1), -100.0f) << "still killed";
  EXPECT_EQ(strip.GetEq(2), -90.0f);
  strip.SetEqKill(2, 0);
  EXPECT_FLOAT_EQ(strip.GetEq(2), 6.2f);
  EXPECT_EQ(eq->bandGainDb(1), 6.0f);
  EXPECT_EQ(eq->bandGainDb(0), 3.0f) << "other bands untouched";

  // A stopped equaliser is started by the next EQ control, at the next block.
  eq->stop();
  strip.SetEqKill(3, 0);
  EXPECT_FALSE(eq->isRunning()) << "not on the calling thread";
  std::vector<float> block(2 * 64, 0.0f);
  strip.GetSamples(block.data(), 64);
  EXPECT_TRUE(eq->isRunning());

  // Bands outside 1 to 3 are ignored; a strip without an equaliser answers 0.
  strip.SetEq(0, 5.0f);
  strip.SetEqKill(4, 1);
  EXPECT_EQ(strip.GetEq(0), 0.0f);
  EXPECT_EQ(strip.GetEq(4), 0.0f);
  CQVMixerChannel plain(nullptr, nullptr, CQVMixerChannel::kPlainStrip);
  plain.SetEq(1, 5.0f);
  plain.SetEqKill(1, 1);
  EXPECT_EQ(plain.GetEq(1), 0.0f);
}

// What a listener hears: a mid-band tone nearly vanishes while the mid band is killed and
// comes back once it is restored.
TEST(CQVMixerChannelTest, KilledBandIsHeardGone) {
  SignalSource tone(sineSignal(3 * 44100, 1600.0, 0.5f), 0.0f);
  CQVMixerChannel strip(&tone, nullptr, CQVMixerChannel::kFullStrip);
  auto level = [&] {
    Signal s = pull(strip, 22050);
    return rms(channelOf(s, 0), 11025);
  };
  double const open = level();
  strip.SetEqKill(2, 1);
  double const killed = level();
  strip.SetEqKill(2, 0);
  double const restored = level();
  EXPECT_NEAR(open, 0.5 / std::sqrt(2.0), 0.05);
  EXPECT_LT(20.0 * std::log10(killed / open), -25.0);
  EXPECT_NEAR(restored, open, 0.01);
}

TEST(CQVMixerChannelTest, ParameterValueAndUnitText) {
  SignalSource silence(Signal(2 * 4096, 0.0f), 0.0f);
  CQVMixerChannel strip(&silence, nullptr, CQVMixerChannel::kFullStrip);
  strip.SetFxDryWet(19, 1.0f);  // the deck filter knob fully right: high-pass
  pull(strip, 512);            // the filter works out its frequency in the audio thread
  char text[40];  // room past the largest size handed over, to see nothing is written there
  size_t const full = 32;
  struct Case {
    int slot, parameter;
    size_t bytes;
    bool blank;
    std::string expected;
  };
  for (Case c : {Case{19, 0, full, true, "17.5 kHz"}, Case{19, 0, full, false, "17.5kHz"},
                 Case{19, 0, 7, true, "17.5 k"}, Case{19, 0, 3, true, "17"}, Case{19, 0, 1, true, ""},
                 Case{19, 10, full, true, "LP & HP "}, Case{19, 7, full, true, ""},
                 Case{4, 1, full, true, ""}, Case{12, 0, full, true, ""}}) {
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(strip.GetFxParamValueUnit(c.slot, c.parameter, text, c.bytes, c.blank), 0);
    EXPECT_EQ(std::string(text), c.expected) << "slot " << c.slot << " parameter " << c.parameter << " in "
                                             << c.bytes << " bytes";
    EXPECT_EQ(text[c.bytes], 'x') << "nothing written past the buffer";
  }
  EXPECT_EQ(strip.GetFxParamValueUnit(19, 0, nullptr, 16, true), 0);
}

TEST(CQVMixerChannelTest, PlainStripWithoutSourceAddsOnlyTheDenormalOffset) {
  CQVMixerChannel strip(nullptr, nullptr, CQVMixerChannel::kPlainStrip);
  std::vector<float> bus = {0.0f, -1e-25f, 0.5f, -0.25f, 1e-26f, 3e-25f};
  std::vector<float> expected;
  for (float v : bus) expected.push_back(v + 1e-25f);
  strip.GetSamples(bus.data(), 3);
  EXPECT_EQ(bus, expected);
  EXPECT_EQ(strip.GetLength(), -1);
  EXPECT_EQ(strip.GetCurrentBPM(), 0.0f);
  EXPECT_EQ(strip.GetCurrentPos(), 0);
  strip.BeforeGetSamples(0);  // nothing to forward to
}

TEST(CQVMixerChannelTest, ForwardsPreparationAndGettersToItsSource) {
  std::vector<std::string> calls;
  FakeMixerSource source(0, 0.5f, 0.25f, &calls);
  CQVMixerChannel strip(&source, nullptr, CQVMixerChannel::kPlainStrip);
  for (int pass : {0, 1, 2}) strip.BeforeGetSamples(pass);
  float block[4] = {9, 9, 9, 9};
  strip.GetSamples(block, 2);
  EXPECT_EQ(calls, (std::vector<std::string>{"ch0:prep0", "ch0:prep1", "ch0:prep2", "ch0:get"}));
  EXPECT_EQ(block[0], 0.5f);
  EXPECT_EQ(block[3], 0.25f);
  EXPECT_EQ(strip.GetLength(), 0);
}

TEST(CQVMixerChannelTest, SourceChangeIsTakenAtTheNextBlock) {
  SignalSource first(constantSignal(4096, 0.25f), 100.0f), second(constantSignal(4096, 0.5f), 140.0f);
  CQVMixerChannel strip(&first, nullptr, CQVMixerChannel::kPlainStrip);
  pull(strip, 64, 64);
  strip.ChangeSource(&second);
  EXPECT_EQ(strip.GetCurrentBPM(), 100.0f) << "until the next block the old source plays";
  EXPECT_EQ(second.blocks, 0);
  Signal s = pull(strip, 64, 64);
  EXPECT_EQ(s[0], 0.5f) << "the first frame of the next block is the new source's";
  EXPECT_EQ(strip.GetCurrentBPM(), 140.0f);
  EXPECT_EQ(first.blocks, 1);

  strip.ChangeSource(nullptr);  // no change
  pull(strip, 64, 64);
  EXPECT_EQ(second.blocks, 2);
}

TEST(CQVMixerChannelTest, RegistryListsEveryStripWhileItLives) {
  EXPECT_EQ(MixerChannelsCount(), -1);
  { CQVMixerChannel unlisted(nullptr, nullptr, CQVMixerChannel::kPlainStrip); }
  InitializeMixerChannels();
  InitializeMixerChannels();  // once only
  {
    CQVMixerChannel a(nullptr, nullptr, CQVMixerChannel::kPlainStrip);
    auto b = std::make_unique<CQVMixerChannel>(nullptr, nullptr, CQVMixerChannel::kFullStrip);
    EXPECT_EQ(MixerChannelsCount(), 2);
    b.reset();
    EXPECT_EQ(MixerChannelsCount(), 1);
  }
  EXPECT_EQ(MixerChannelsCount(), 0);
  DeinitializeMixerChannels();
  EXPECT_EQ(MixerChannelsCount(), -1);
}

// Every effect switched on at once, over the block sizes where boundaries matter and the
// largest block the engine hands out: nothing allocated or locked, and the sound stays finite.
TEST(CQVMixerChannelTest, FullStripWithEveryEffectOnKeepsTheRealtimeRule) {
  for (int block : {64, 333, 512, 4410}) {
    SignalSource music(sineSignal(44100, 330.0, 0.5f), 124.0f);
    CQVMixerChannel strip(&music, nullptr, CQVMixerChannel::kFullStrip);
    for (SlotCase const& c : fullStripLayout()) strip.SetFxDryWet(c.slot, c.dryWet ? 0.5f : 0.3f);
    strip.SetEq(1, 4.0f);
    strip.SetEqKill(3, 1);
    Signal out(2 * static_cast<size_t>(block));
    rtcheck::resetViolations();
    for (int i = 0; i < 44100 / block; ++i) {
      rtcheck::ScopedAudioCallback audio;
      strip.GetSamples(out.data(), block);
    }
    EXPECT_EQ(rtcheck::violationCount(), 0u) << block << ": " << rtcheck::lastViolation();
    for (float v : out) ASSERT_TRUE(std::isfinite(v)) << block;
    EXPECT_GT(rms(channelOf(out, 0)), 0.01) << block;
  }
}

// The GUI works every control of the strip, and swaps its source, while the audio thread plays
// it: the audio thread never waits or allocates, and the sound stays finite. (Also a case for
// ThreadSanitizer.)
TEST(CQVMixerChannelTest, ControlsChangeWhileTheStripPlays) {
  SignalSource first(sineSignal(10 * 44100, 330.0, 0.5f), 124.0f), second(sineSignal(10 * 44100, 550.0, 0.5f), 0.0f);
  CQVMixerChannel strip(&first, nullptr, CQVMixerChannel::kFullStrip);
  std::vector<SlotCase> const slots = fullStripLayout();
  Signal out(2 * 256);
  bool finite = true;
  uint64_t violations = 0;
  runWithControlThread(
      800,
      [&](int) {
        rtcheck::resetViolations();
        {
          rtcheck::ScopedAudioCallback audio;
          strip.GetSamples(out.data(), 256);
        }
        violations += rtcheck::violationCount();
        for (float v : out) finite = finite && std::isfinite(v);
      },
      [&](int step) {
        SlotCase const& c = slots[size_t(step) % slots.size()];
        float const x = float(step % 11) / 10.0f;
        strip.SetFxDryWet(c.slot, x);
        strip.SetFxParam1(c.slot, 1.0f - x);
        strip.SetFxParam2(c.slot, x);
        strip.EnableFx(c.slot, step % 2, step % 3);
        strip.SetEq(1 + step % 3, float(step % 13) - 6.0f);
        strip.SetEqKill(1 + step % 3, step % 5 == 0);
        if (step % 97 == 0) strip.ChangeSource(step % 2 ? &first : &second);
      });
  EXPECT_EQ(violations, 0u) << rtcheck::lastViolation();
  EXPECT_TRUE(finite);
}

}  // namespace
