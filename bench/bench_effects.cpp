// Each effect at its default settings processes 60 s of generated stereo audio in 512-frame
// blocks (the Chebyshev analysis filter: mono, in the 8820-sample blocks of its detector).
// Prints how many times faster than real time each one runs on one core, best of three.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "dsp/effects/CEffectDynamics.h"
#include "dsp/effects/CEffectEqualizerIIR.h"
#include "dsp/filters/CIIRFilter.h"

namespace {

constexpr int kSeconds = 60;
constexpr int kRate = 44100;
constexpr int kBlockFrames = 512;

std::vector<float> music(int samples, int channels) {
  std::vector<float> s(static_cast<size_t>(samples) * channels);
  unsigned seed = 12345;
  for (int i = 0; i < samples; ++i) {
    double const t = static_cast<double>(i) / kRate;
    double const beat = std::fmod(t, 0.5) < 0.05 ? 0.8 : 0.0;
    for (int c = 0; c < channels; ++c) {
      seed = seed * 1664525u + 1013904223u;
      double const hiss = (static_cast<double>(seed >> 8) / 8388608.0 - 1.0) * 0.05;
      s[static_cast<size_t>(i) * channels + c] =
          static_cast<float>(0.4 * std::sin(2 * M_PI * 110 * t) + 0.2 * std::sin(2 * M_PI * 2500 * t + c) +
                             beat * std::sin(2 * M_PI * 55 * t) + hiss);
    }
  }
  return s;
}

// Runs `block(data, frames)` over the whole signal in blocks and reports the real-time factor
// of the fastest of three passes (other work on the machine only ever slows a pass down).
void report(char const* name, std::vector<float> const& input, int channels, int blockFrames,
            std::function<void(float*, int)> const& block) {
  int const total = static_cast<int>(input.size()) / channels;
  double best = 1e9;
  bool finite = true;
  for (int pass = 0; pass < 3; ++pass) {
    std::vector<float> signal = input;
    auto const start = std::chrono::steady_clock::now();
    for (int done = 0; done + blockFrames <= total; done += blockFrames)
      block(signal.data() + static_cast<size_t>(done) * channels, blockFrames);
    std::chrono::duration<double> const elapsed = std::chrono::steady_clock::now() - start;
    best = std::min(best, elapsed.count());
    double sink = 0;
    for (float v : signal) sink += v;
    finite = finite && std::isfinite(sink);
  }
  std::printf("%-34s %8.0fx real time (%.1f ms for %d s)%s\n", name, kSeconds / best, best * 1e3, kSeconds,
              finite ? "" : "  NON-FINITE OUTPUT");
}

}  // namespace

int main() {
  std::vector<float> const stereo = music(kSeconds * kRate, 2);
  std::vector<float> const mono = music(kSeconds * kRate, 1);
  auto frames = [](float* p) { return reinterpret_cast<float(*)[2]>(p); };

  CEffectEqualizerIIR eq(nullptr, nullptr);
  eq.start();
  report("equaliser", stereo, 2, kBlockFrames, [&](float* p, int n) { eq.processNormal(frames(p), n, 120.0f); });

  CEffectDynamics level(nullptr, nullptr);
  level.start();
  report("dynamics (automatic level)", stereo, 2, kBlockFrames, [&](float* p, int n) { level.process(frames(p), n, 0); });

  CEffectDynamics limiter(nullptr, nullptr);
  limiter.setparam(0, 2);
  limiter.start();
  report("dynamics (master limiter)", stereo, 2, kBlockFrames,
         [&](float* p, int n) { limiter.process(frames(p), n, 0); });

  CIIRFilter cutOff;
  report("cut-off filter (19 kHz low-pass)", stereo, 2, kBlockFrames,
         [&](float* p, int n) { cutOff.process_CutOff_Filter(reinterpret_cast<float(*)[2205][2]>(p), 4 * n); });

  CIIRFilter chebyshev;
  chebyshev.change_frequency(215.0f, 1, 0.5f);
  report("Chebyshev analysis filter (mono)", mono, 1, CIIRFilter::kMaxBpmSamples,
         [&](float* p, int n) { chebyshev.process_BPM_Filter(reinterpret_cast<float(*)[8824]>(p), n); });
  return 0;
}
