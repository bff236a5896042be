#include "platform/dsp/fftw_real_fft.h"

#include <fftw3.h>

#include <cstdlib>
#include <map>
#include <mutex>

namespace platform_dsp {

struct Plans {
  fftwf_plan forward;
  fftwf_plan inverse;
};

namespace {

// Every array handed to a plan shares this alignment, which is what lets one plan run on any
// object's arrays through the new-array execute calls.
constexpr size_t kAlignment = 64;

void* allocateAligned(size_t bytes) {
  void* p = nullptr;
  return posix_memalign(&p, kAlignment, bytes) == 0 ? p : nullptr;
}

std::mutex& plannerLock() {
  static std::mutex lock;
  return lock;
}

// Plans live for the process: a handful of sizes are ever used, and keeping them means no
// object's release can pull a plan from under another object of the same size. At exit the
// plans and FFTW's own planner state are returned.
struct PlanCache {
  std::map<size_t, Plans> bySize;
  ~PlanCache() {
    std::lock_guard<std::mutex> guard(plannerLock());
    for (auto& entry : bySize) {
      fftwf_destroy_plan(entry.second.forward);
      fftwf_destroy_plan(entry.second.inverse);
    }
    bySize.clear();
    fftwf_cleanup();
  }
};

Plans const* plansForSize(size_t n) {
  std::lock_guard<std::mutex> guard(plannerLock());
  static PlanCache planCache;
  auto& cache = planCache.bySize;
  auto found = cache.find(n);
  if (found != cache.end()) return &found->second;
  auto* real = static_cast<float*>(allocateAligned(n * sizeof(float)));
  auto* spectrum = static_cast<fftwf_complex*>(allocateAligned((n / 2 + 1) * sizeof(fftwf_complex)));
  Plans plans{nullptr, nullptr};
  if (real && spectrum) {
    int const size = static_cast<int>(n);
    plans.forward = fftwf_plan_dft_r2c_1d(size, real, spectrum, FFTW_ESTIMATE);
    plans.inverse = fftwf_plan_dft_c2r_1d(size, spectrum, real, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
  }
  std::free(real);
  std::free(spectrum);
  if (!plans.forward || !plans.inverse) {
    if (plans.forward) fftwf_destroy_plan(plans.forward);
    if (plans.inverse) fftwf_destroy_plan(plans.inverse);
    return nullptr;
  }
  return &cache.emplace(n, plans).first->second;
}

}  // namespace

FftwRealFFT::~FftwRealFFT() { release(); }

void FftwRealFFT::release() {
  std::free(real_);
  std::free(spectrum_);
  real_ = nullptr;
  spectrum_ = nullptr;
  plans_ = nullptr;
  n_ = 0;
}

bool FftwRealFFT::init(size_t n) {
  release();
  if (n < 2 || (n & (n - 1)) != 0 || n > (size_t{1} << 30)) return false;
  plans_ = plansForSize(n);
  real_ = static_cast<float*>(allocateAligned(n * sizeof(float)));
  spectrum_ = static_cast<float*>(allocateAligned((n / 2 + 1) * 2 * sizeof(float)));
  if (!plans_ || !real_ || !spectrum_) {
    release();
    return false;
  }
  n_ = n;
  return true;
}

void FftwRealFFT::forward(const float* in, float* re, float* im) {
  if (n_ == 0) return;
  // The caller's array may have any alignment; the plan wants ours.
  for (size_t i = 0; i < n_; ++i) real_[i] = in[i];
  fftwf_execute_dft_r2c(plans_->forward, real_, reinterpret_cast<fftwf_complex*>(spectrum_));
  for (size_t k = 0; k <= n_ / 2; ++k) {
    re[k] = spectrum_[2 * k];
    im[k] = spectrum_[2 * k + 1];
  }
}

const float* FftwRealFFT::forwardInput() {
  if (n_ == 0) return nullptr;
  fftwf_execute_dft_r2c(plans_->forward, real_, reinterpret_cast<fftwf_complex*>(spectrum_));
  return spectrum_;
}

void FftwRealFFT::inverse(float* out, const float* re, const float* im) {
  if (n_ == 0) return;
  size_t const half = n_ / 2;
  for (size_t k = 0; k <= half; ++k) {
    spectrum_[2 * k] = re[k];
    spectrum_[2 * k + 1] = (k == 0 || k == half) ? 0.0f : im[k];
  }
  // c2r destroys its input, which is why the spectrum goes through our scratch array.
  fftwf_execute_dft_c2r(plans_->inverse, reinterpret_cast<fftwf_complex*>(spectrum_), real_);
  for (size_t i = 0; i < n_; ++i) out[i] = real_[i];
}

}  // namespace platform_dsp
