// The channel strip's modulation, echo, filter, quantiser and reverb effects: each processes
// 60 s of generated stereo audio in 512-frame blocks, fully wet, at the settings the strip
// uses. Prints how many times faster than real time each runs on one core (best of three
// passes) against the figure it must reach.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "bench/support/Usage.h"
#include "dsp/effects/CEffectAmplitudes.h"
#include "dsp/effects/CEffectBeatSplice.h"
#include "dsp/effects/CEffectBitCrusher.h"
#include "dsp/effects/CEffectCutoffFilter.h"
#include "dsp/effects/CEffectFlangers.h"
#include "dsp/effects/CEffectPhaser.h"
#include "dsp/effects/CEffectReverbs.h"
#include "dsp/nreverb/CEffectPlateReverb.h"

namespace {

// 60 s at 44100 Hz is 2,646,000 frames. The speed factor in main divides a literal 60.0 by the
// elapsed time, so a different length here needs that figure changed too.
constexpr int kFrames = 60 * 44100;
constexpr int kBlock = 512;

// One row of the benchmark table. `make` hands over a raw pointer that main puts in a unique_ptr,
// and `settings` holds parameter and value pairs applied in list order.
struct Case {
  char const* name;
  double target;  // times real time
  std::function<CEffect*()> make;
  std::vector<std::pair<int, int>> settings;
  bool onOff;  // driven by parameter 0 rather than the dry/wet mix
};

// Interleaved stereo with different tones left and right. The two amplitudes add up to at most
// 0.6, so the input stays within full scale, and it is the same on every run.
std::vector<float> tones() {
  std::vector<float> s(2 * static_cast<size_t>(kFrames));
  for (int i = 0; i < kFrames; ++i) {
    double const t = i / 44100.0;
    s[2 * i] = static_cast<float>(0.4 * std::sin(2 * M_PI * 110 * t) + 0.2 * std::sin(2 * M_PI * 3100 * t));
    s[2 * i + 1] = static_cast<float>(0.4 * std::sin(2 * M_PI * 165 * t) + 0.2 * std::sin(2 * M_PI * 2300 * t));
  }
  return s;
}

}  // namespace

constexpr const char* kUsage =
    "usage: bench_effects_strip\n"
    "The channel strip's modulation, echo, filter, quantiser and reverb effects over 60 s of\n"
    "generated stereo audio, fully wet: times real time (best of three) against the figure each must\n"
    "reach. No arguments.\n"
    "  -h, --help   this text\n";

int main(int argc, char** argv) {
  bench_usage::answerHelp(argc, argv, kUsage);
  std::vector<float> const input = tones();
  auto const m = [](auto* p) { return static_cast<CEffect*>(p); };
  // An empty settings list keeps what the effect's constructor set up; {{0, 4}} calls setparam(0,
  // 4) before the first pass.
  std::vector<Case> const cases = {
      {"Beat Waw", 500, [m] { return m(new CEffectAmplitudes(nullptr, nullptr)); }, {}, false},
      {"Autopan", 500, [m] { return m(new CEffectAmplitudes(nullptr, nullptr)); }, {{0, 1}}, false},
      {"Flanger (preset 1)", 500, [m] { return m(new CEffectFlangers(nullptr, nullptr)); }, {{0, 1}}, false},
      {"Robot Delay (preset 4)", 500, [m] { return m(new CEffectFlangers(nullptr, nullptr)); }, {{0, 4}}, false},
      {"right-channel delay", 500, [m] { return m(new CEffectPhaser(nullptr, nullptr)); }, {{0, 1000}}, false},
      {"Echo (preset 1)", 500, [m] { return m(new CEffectReverbs(nullptr, nullptr)); }, {{0, 1}}, false},
      {"echo (preset 0, three taps)", 500, [m] { return m(new CEffectReverbs(nullptr, nullptr)); }, {}, false},
      {"cut-off (deck knob -20)", 500, [m] { return m(new CEffectCutoffFilter(nullptr, nullptr)); }, {{0, 346}}, true},
      {"Bit Crusher", 500, [m] { return m(new CEffectBitCrusher(nullptr, nullptr)); }, {{0, 500}}, true},
      {"beat splice", 500, [m] { return m(new CEffectBeatSplice(nullptr, nullptr)); }, {{0, 500}}, true},
      {"Reverb (preset 0)", 100, [m] { return m(new CEffectPlateReverb(nullptr, nullptr)); }, {}, false},
  };

  for (Case const& c : cases) {
    // A new effect for each case, so nothing carries over between rows. The three passes share it,
    // so passes two and three start from the state the previous one left.
    std::unique_ptr<CEffect> fx(c.make());
    for (auto [parameter, value] : c.settings) fx->setparam(parameter, value);
    fx->setdrywetmix(1.0f);
    double best = 1e9;
    for (int pass = 0; pass < 3; ++pass) {
      // The effects work in place, so each pass needs a new copy of the input; it is made before
      // the clock starts and is not timed.
      std::vector<float> s = input;
      auto* frames = reinterpret_cast<float(*)[2]>(s.data());
      auto const start = std::chrono::steady_clock::now();
      // Only whole blocks run: 5167 of them cover 2,645,504 frames, and the last 496 frames are
      // left out.
      for (int done = 0; done + kBlock <= kFrames; done += kBlock) {
        if (c.onOff) fx->processNormal(frames + done, kBlock, 120.0f);
        else fx->processDryWet(frames + done, kBlock, 120.0f);
      }
      std::chrono::duration<double> const elapsed = std::chrono::steady_clock::now() - start;
      best = std::min(best, elapsed.count());
    }
    // The fastest pass counts: 0.12 s gives 500x, which just meets a target of 500.
    double const factor = 60.0 / best;
    bool const met = factor >= c.target;
    // A missed target shows only in this line; the exit status stays 0.
    std::printf("%-30s %8.0fx real time (target %4.0fx)%s\n", c.name, factor, c.target, met ? "" : "  BELOW TARGET");
  }
  return 0;
}
