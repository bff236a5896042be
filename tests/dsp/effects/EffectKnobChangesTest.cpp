// Knob and preset changes from a GUI thread while the audio thread processes: the audio
// thread never allocates, frees, locks or logs, the output stays finite, and (under the
// thread and address sanitizers) nothing races or touches freed memory.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "common/RealtimeCheck.h"
#include "dsp/effects/CEffectAmplitudes.h"
#include "dsp/effects/CEffectBitCrusher.h"
#include "dsp/effects/CEffectCutoffFilter.h"
#include "dsp/effects/CEffectFlangers.h"
#include "dsp/effects/CEffectPhaser.h"
#include "dsp/effects/CEffectReverbs.h"
#include "dsp/nreverb/CEffectPlateReverb.h"
#include "tests/dsp/ConcurrentRun.h"
#include "tests/dsp/effects/EffectSignals.h"

namespace {

// Both ends are included when a random value is drawn.
struct Knob {
  int parameter, lo, hi;
};

// One effect under test. The pointer returned by make belongs to the caller, and the source passed
// in must outlive the effect.
struct Subject {
  char const* name;
  std::function<CEffect*(QVAudioSignalSource*)> make;
  std::vector<Knob> knobs;
  bool dryWet;  // driven by the dry/wet mix, else by parameter 0
};

// Parameter 0 of the two effects not driven by the mix starts at 1, since processNormal() leaves a
// block alone while that parameter is 0.
std::vector<Subject> subjects() {
  return {
      {"amplitudes", [](QVAudioSignalSource* s) { return new CEffectAmplitudes(nullptr, s); },
       {{0, 0, 1}, {1, 0, 1000}}, true},
      {"flangers", [](QVAudioSignalSource* s) { return new CEffectFlangers(nullptr, s); },
       {{0, 0, 5}, {1, 0, 1000}, {2, 0, 1000}}, true},
      {"phaser", [](QVAudioSignalSource* s) { return new CEffectPhaser(nullptr, s); }, {{0, 0, 1000}}, true},
      {"echo", [](QVAudioSignalSource* s) { return new CEffectReverbs(nullptr, s); },
       {{0, 0, 1}, {1, 0, 1000}, {2, 0, 1000}}, true},
      {"cut-off", [](QVAudioSignalSource* s) { return new CEffectCutoffFilter(nullptr, s); },
       {{0, 1, 1000}, {1, 0, 1000}, {10, 0, 2}}, false},
      {"bit crusher", [](QVAudioSignalSource* s) { return new CEffectBitCrusher(nullptr, s); }, {{0, 1, 1000}},
       false},
      {"plate reverb", [](QVAudioSignalSource* s) { return new CEffectPlateReverb(nullptr, s); },
       {{0, 0, 6}, {1, 0, 1000}}, true},
  };
}

TEST(EffectKnobChangesTest, SettingsFromAnotherThreadDuringProcessing) {
  // Keeps whatever the effects log to stderr out of the test output; the text fetched at the end
  // is dropped.
  testing::internal::CaptureStderr();
  for (Subject const& subject : subjects()) {
    // Declared before the effect, so it is destroyed after it.
    TempoSource source(126.0f);
    std::unique_ptr<CEffect> fx(subject.make(&source));
    fx->setdrywetmix(0.8f);
    // Warm-up outside the callback: the first settings and blocks.
    Signal s = sineSignal(512, 220.0, 0.8f);
    fx->processDryWet(framesOf(s), 512, 126.0f);

    // 1024 frames is the largest entry in kBlockSizes, so input and working buffer fit every
    // block.
    Signal const input = sineSignal(1024, 220.0, 0.8f);
    Signal b(input.size());
    // The fixed seed repeats the same sequence of knob moves on each run, though their timing
    // against the audio still varies. Only the control callback draws from it.
    std::mt19937 rng(7);
    bool finite = true;
    rtcheck::resetViolations();
    runWithControlThread(
        1500,
        [&](int block) {
          rtcheck::ScopedAudioCallback audio;
          int const frames = kBlockSizes[block % 4];
          // Every block starts from the clean input; otherwise the output would be processed again
          // and again, and its level would depend on earlier settings.
          std::copy(input.begin(), input.begin() + 2 * frames, b.begin());
          if (subject.dryWet) fx->processDryWet(framesOf(b), frames, 126.0f);
          else fx->processNormal(framesOf(b), frames, 126.0f);
          // Accumulates into one flag instead of asserting here, because a failing assertion could
          // allocate inside the audio scope.
          for (int i = 0; i < 2 * frames; ++i) finite = finite && std::isfinite(b[i]);
        },
        [&](int) {
          Knob const& k = subject.knobs[rng() % subject.knobs.size()];
          // The + 1 makes hi reachable: a knob of 0 to 2 draws rng() % 3.
          fx->setparam(k.parameter, k.lo + static_cast<int>(rng() % static_cast<unsigned>(k.hi - k.lo + 1)));
          // About one move in sixteen also sets the mix to 0, 0.5 or 1, so effects driven by it
          // fade out and come back during the run.
          if (rng() % 16 == 0) fx->setdrywetmix((rng() % 3) * 0.5f);
        });
    EXPECT_EQ(rtcheck::violationCount(), 0u) << subject.name << ": " << rtcheck::lastViolation();
    EXPECT_TRUE(finite) << subject.name;
  }
  testing::internal::GetCapturedStderr();
}

}  // namespace
