// A 256-point complex forward FFT over FFTW in single precision, unscaled (the plain DFT),
// for the timecode decoder's spectra.
//
// Threads: construction allocates (set-up only). The one plan is made once for the process
// under std::call_once and the planner lock, then run by every object on its own aligned
// arrays through FFTW's new-array execute call, which is thread-safe. One object serves one
// thread at a time; `forward` never allocates or locks.
#pragma once

namespace platform_dsp {

class FftwComplexFFT256 {
 public:
  static constexpr int kSize = 256;

  FftwComplexFFT256();
  ~FftwComplexFFT256();
  FftwComplexFFT256(FftwComplexFFT256 const&) = delete;
  FftwComplexFFT256& operator=(FftwComplexFFT256 const&) = delete;

  // 256 real and imaginary inputs in, 256 real and imaginary outputs out. The outputs may be
  // the input arrays.
  void forward(const float* inRe, const float* inIm, float* outRe, float* outIm);

 private:
  void* plan_ = nullptr;  // the shared plan, fetched once so that `forward` never waits on it
  float* in_ = nullptr;   // 256 interleaved complex values
  float* out_ = nullptr;  // 256 interleaved complex values
};

}  // namespace platform_dsp
