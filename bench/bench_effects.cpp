// Each effect at its default settings processes 60 s of generated stereo audio in 512-frame
// blocks (the Chebyshev analysis filter: mono, in the 8820-sample blocks of its detector).
// Prints how many times faster than real time each one runs on one core, best of three.
// Then what the ear gets: the equaliser's magnitude response (deviation from flat at 0 dB,
// depth of each kill inside its band), the cut-off filter's resonance peak, and the master
// limiter's output peak for each way the channels can carry a signal over the threshold.
#include <algorithm>
#include <chrono>
#include <complex>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "bench/support/Usage.h"
#include "dsp/effects/CEffectDynamics.h"
#include "dsp/effects/CEffectEqualizerIIR.h"
#include "dsp/filters/CIIRFilterLR.h"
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

// |H| in dB at hz of an impulse response, by a single-bin DFT.
double magnitudeDb(std::vector<float> const& ir, double hz) {
  std::complex<double> sum = 0;
  double const w = 2.0 * M_PI * hz / kRate;
  for (size_t n = 0; n < ir.size(); ++n) sum += static_cast<double>(ir[n]) * std::polar(1.0, -w * static_cast<double>(n));
  return 20.0 * std::log10(std::abs(sum));
}

// Every twenty-fourth of an octave from lo to hi, both ends included.
std::vector<double> logSweep(double lo, double hi) {
  std::vector<double> hz;
  for (double f = lo; f < hi; f *= std::pow(2.0, 1.0 / 24.0)) hz.push_back(f);
  hz.push_back(hi);
  return hz;
}

// The equaliser's left-channel impulse response at the given band gains, once they have glided.
std::vector<float> equaliserImpulse(int lowDb, int midDb, int highDb) {
  CEffectEqualizerIIR eq(nullptr, nullptr);
  eq.setparam(1, lowDb);
  eq.setparam(2, midDb);
  eq.setparam(3, highDb);
  eq.start();
  std::vector<float> s(2 * 8192, 0.0f);
  eq.process(reinterpret_cast<float(*)[2]>(s.data()), 400, 0.0f);
  std::fill(s.begin(), s.end(), 0.0f);
  s[0] = s[1] = 1.0f;
  eq.process(reinterpret_cast<float(*)[2]>(s.data()), 8192, 0.0f);
  std::vector<float> left(8192);
  for (size_t i = 0; i < left.size(); ++i) left[i] = s[2 * i];
  return left;
}

void equaliserResponse() {
  std::vector<float> const flat = equaliserImpulse(0, 0, 0);
  double deviation = 0.0;
  for (double hz : logSweep(20.0, 20000.0)) deviation = std::max(deviation, std::fabs(magnitudeDb(flat, hz)));
  std::printf("equaliser at 0 dB: max deviation 20 Hz - 20 kHz %.4f dB (crossovers %.0f Hz, %.0f Hz)\n", deviation,
              CIIRFilterLR::kLowMidHz, CIIRFilterLR::kMidHighHz);
  struct Kill {
    char const* band;
    int low, mid, high;
    double fromHz, toHz, centreHz;
  };
  for (Kill const& k : {Kill{"low", -40, 0, 0, 20.0, 120.0, 60.0}, Kill{"mid", 0, -40, 0, 760.0, 1580.0, 1100.0},
                        Kill{"high", 0, 0, -40, 10000.0, 20000.0, 14000.0}}) {
    std::vector<float> const ir = equaliserImpulse(k.low, k.mid, k.high);
    double shallowest = -1e9;
    for (double hz : logSweep(k.fromHz, k.toHz)) shallowest = std::max(shallowest, magnitudeDb(ir, hz));
    std::printf("equaliser %-4s kill: %.1f dB at %.0f Hz, at most %.1f dB over %.0f - %.0f Hz\n", k.band,
                magnitudeDb(ir, k.centreHz), k.centreHz, shallowest, k.fromHz, k.toHz);
  }
}

void cutOffResonance() {
  for (float q : {0.707f, 5.207f}) {
    CIIRFilter f;
    f.change_frequency(1000.0f, 1, q);
    std::vector<float> s(2 * 8192, 0.0f);
    s[0] = 1.0f;
    for (int done = 0; done < 8192; done += 2048)
      f.process_CutOff_Filter(reinterpret_cast<float(*)[2205][2]>(s.data() + 2 * done), 4 * 2048);
    std::vector<float> left(8192);
    for (size_t i = 0; i < left.size(); ++i) left[i] = s[2 * i];
    double peak = -1e9;
    for (double hz : logSweep(100.0, 10000.0)) peak = std::max(peak, magnitudeDb(left, hz));
    std::printf("cut-off filter 1 kHz low-pass, Q %.3f: peak %+.1f dB\n", q, peak);
  }
}

// The master limiter on one second of sine in each channel layout, over three frequencies and
// three block sizes: the highest output peak once the attack is over (after 100 frames).
void limiterPeaks() {
  struct Layout {
    char const* what;
    float left, right;
  };
  std::printf("master limiter (threshold -1.5 dB = %.4f), output peak after the attack:\n", std::pow(10.0, -1.5 / 20.0));
  for (Layout const& l : {Layout{"left only 1.5", 1.5f, 0.0f}, Layout{"right only 1.5", 0.0f, 1.5f},
                          Layout{"anti-phase 1.2", 1.2f, -1.2f}, Layout{"identical 1.5", 1.5f, 1.5f}}) {
    float peak[2] = {0.0f, 0.0f};
    for (double hz : {50.0, 997.0, 5000.0})
      for (int block : {64, 441, 4096}) {
        CEffectDynamics limiter(nullptr, nullptr);
        limiter.setparam(0, 2);
        limiter.start();
        std::vector<float> s(2 * static_cast<size_t>(kRate));
        for (int i = 0; i < kRate; ++i) {
          float const x = static_cast<float>(std::sin(2.0 * M_PI * hz * i / kRate));
          s[2 * i] = l.left * x;
          s[2 * i + 1] = l.right * x;
        }
        for (int done = 0; done < kRate; done += block)
          limiter.process(reinterpret_cast<float(*)[2]>(s.data()) + done, std::min(block, kRate - done), 0.0f);
        for (size_t j = 200; j < s.size(); ++j) peak[j % 2] = std::max(peak[j % 2], std::fabs(s[j]));
      }
    std::printf("  %-15s left %.4f  right %.4f  (%.2f dB)\n", l.what, peak[0], peak[1],
                20.0 * std::log10(std::max(peak[0], peak[1])));
  }
}

}  // namespace

constexpr const char* kUsage =
    "usage: bench_effects\n"
    "Each effect at its default settings over 60 s of generated stereo audio (times real time, best\n"
    "of three), then the equaliser's response, the cut-off filter's resonance and the master\n"
    "limiter's output peaks. No arguments.\n"
    "  -h, --help   this text\n";

int main(int argc, char** argv) {
  bench_usage::answerHelp(argc, argv, kUsage);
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

  equaliserResponse();
  cutOffResonance();
  limiterPeaks();
  return 0;
}
