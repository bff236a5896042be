/*
 * Transforms split real and imaginary arrays by interleaving them into aligned buffers, running
 * one shared plan, and separating the result.
 */
#include "platform/dsp/fftw_complex_fft256.h"

#include <fftw3.h>

#include <mutex>

#include "platform/dsp/fftw_planner_lock.h"

namespace platform_dsp {

namespace {

// The plan lives for the process: it is shared by every decoder and costs nothing to keep.
fftwf_plan sharedPlan() {
  static std::once_flag once;
  static fftwf_plan plan = nullptr;
  std::call_once(once, [] {
    // call_once covers only this plan; the lock also excludes planning of other transforms.
    std::lock_guard<std::mutex> guard(plannerLock());
    auto* in = fftwf_alloc_complex(FftwComplexFFT256::kSize);
    auto* out = fftwf_alloc_complex(FftwComplexFFT256::kSize);
    plan = fftwf_plan_dft_1d(FftwComplexFFT256::kSize, in, out, FFTW_FORWARD, FFTW_ESTIMATE);
    // The plan outlives these arrays because each execute call supplies its own.
    fftwf_free(in);
    fftwf_free(out);
  });
  return plan;
}

}  // namespace

FftwComplexFFT256::FftwComplexFFT256() {
  plan_ = sharedPlan();
  // The same allocator as in planning gives the alignment the plan expects.
  in_ = reinterpret_cast<float*>(fftwf_alloc_complex(kSize));
  out_ = reinterpret_cast<float*>(fftwf_alloc_complex(kSize));
}

FftwComplexFFT256::~FftwComplexFFT256() {
  fftwf_free(in_);
  fftwf_free(out_);
}

void FftwComplexFFT256::forward(const float* inRe, const float* inIm, float* outRe, float* outIm) {
  for (int i = 0; i < kSize; ++i) {
    // Sample 3 lands at indices 6 and 7.
    in_[2 * i] = inRe[i];
    in_[2 * i + 1] = inIm[i];
  }
  fftwf_execute_dft(static_cast<fftwf_plan>(plan_), reinterpret_cast<fftwf_complex*>(in_), reinterpret_cast<fftwf_complex*>(out_));
  // Writing starts after all input is copied, so outputs may overlap inputs.
  for (int i = 0; i < kSize; ++i) {
    outRe[i] = out_[2 * i];
    outIm[i] = out_[2 * i + 1];
  }
}

}  // namespace platform_dsp
