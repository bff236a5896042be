// Speed of the FFT and the float vector helpers at the sizes the analysis and the codecs use.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/support/Usage.h"
#include "dsp/AnalysisKernels.h"
#include "dsp/AudioFFT.h"
#include "dsp/VectorHelpers.h"
#include "dsp/base/WindowsAndResampling.h"

namespace {

// Times the FFT, the vector helpers, windowing, resampling and autocorrelation under the benchmark
// library. Each benchmark builds its buffers from the same deterministic sine before its timed
// loop, so allocation and FFT set-up stay out of the figures, then reports items processed, which
// the library turns into a rate. The two benchmarks that compare code paths store the path switch
// themselves before timing, so neither depends on which ran first. The BENCHMARK lines register
// the functions at start-up, and main runs those the command line selects.
std::vector<float> signal(size_t n) {
  std::vector<float> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = std::sin(0.01f * float(i)) * 0.5f;
  return v;
}

void BM_FFTForward(benchmark::State& state) {
  size_t const n = size_t(state.range(0));
  QVFFTWAudioFFT fft;
  fft.init(n);
  auto const x = signal(n);
  // A real input of n samples has n / 2 + 1 distinct bins, from DC to Nyquist: 129 for n = 256.
  std::vector<float> re(n / 2 + 1), im(n / 2 + 1);
  for (auto _ : state) {
    fft.fft(x.data(), re.data(), im.data());
    // Marks the result as used, so the compiler cannot drop the work being timed.
    benchmark::DoNotOptimize(re.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
}
BENCHMARK(BM_FFTForward)->Arg(256)->Arg(2048)->Arg(4096);

void BM_FFTRoundTrip(benchmark::State& state) {
  size_t const n = size_t(state.range(0));
  QVFFTWAudioFFT fft;
  fft.init(n);
  auto x = signal(n);
  std::vector<float> re(n / 2 + 1), im(n / 2 + 1);
  for (auto _ : state) {
    fft.fft(x.data(), re.data(), im.data());
    // The inverse writes back into x, so each pass transforms the previous pass's output.
    fft.ifft(x.data(), re.data(), im.data());
    benchmark::DoNotOptimize(x.data());
  }
  // A round trip counts its n samples once, though two transforms ran.
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
}
BENCHMARK(BM_FFTRoundTrip)->Arg(2048);

// Argument 0: plain loops, 1: the platform vector path.
void BM_MultiplyByScalar(benchmark::State& state) {
  vectorPath().usePlatform.store(int(state.range(0)));
  auto v = signal(4096);
  // Halving then doubling is exact, so the values never drift into slow denormals.
  for (auto _ : state) {
    multiply_float_vector(v.data(), 0.5f, 4096);
    multiply_float_vector(v.data(), 2.0f, 4096);
    benchmark::ClobberMemory();
  }
  // Two calls of 4096 values each: 8192 items per pass.
  state.SetItemsProcessed(int64_t(state.iterations()) * 2 * 4096);
}
BENCHMARK(BM_MultiplyByScalar)->Arg(0)->Arg(1);

void BM_Normalize(benchmark::State& state) {
  vectorPath().usePlatform.store(int(state.range(0)));
  auto v = signal(4096);
  for (auto _ : state) {
    normalize_float_vector(v.data(), 4096, 0.9f);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 4096);
}
BENCHMARK(BM_Normalize)->Arg(0)->Arg(1);

void BM_HannWindow(benchmark::State& state) {
  auto v = signal(2048);
  for (auto _ : state) {
    DoWindowFunc(kWindowHann, 2048, v.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 2048);
}
BENCHMARK(BM_HannWindow);

// One 1024-frame stereo block from 48000 to 44100 Hz.
void BM_ResampleStereoBlock(benchmark::State& state) {
  // Interleaved stereo: 1024 frames take 2048 floats.
  auto src = signal(2 * 1024);
  int const dstFrames = CalculateDestinationSamples(48000, 1024, 44100);
  std::vector<float> dst(2 * size_t(dstFrames));
  for (auto _ : state) {
    ResampleFloatSamples(src.data(), 1024, dst.data(), dstFrames, 2);
    benchmark::DoNotOptimize(dst.data());
  }
  // The rate is in source frames, not floats or output frames.
  state.SetItemsProcessed(int64_t(state.iterations()) * 1024);
}
BENCHMARK(BM_ResampleStereoBlock);

void BM_AutoCorrelation(benchmark::State& state) {
  auto v = signal(8192);
  for (auto _ : state) benchmark::DoNotOptimize(AutoCorrelation(v.data(), 4096, 441));
  state.SetItemsProcessed(int64_t(state.iterations()) * 4096);
}
BENCHMARK(BM_AutoCorrelation);

}  // namespace

constexpr const char* kUsage =
    "usage: bench_dsp [benchmark options]\n"
    "Speed of the FFT and the float vector helpers at the sizes the analysis and the codecs use.\n"
    "The options are the benchmark library's, listed below.\n";

int main(int argc, char** argv) {
  // The benchmark library lists its own options after ours and exits.
  if (bench_usage::asksForHelp(argc, argv)) std::fputs(kUsage, stdout);
  benchmark::Initialize(&argc, argv);
  // Initialize has already removed the options it knows from argv, so whatever remains is an
  // error.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
