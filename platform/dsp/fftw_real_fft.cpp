#include "platform/dsp/fftw_real_fft.h"

#include "platform/dsp/fftw_planner_lock.h"

#include <fftw3.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>

namespace platform_dsp {

std::mutex& plannerLock() {
  static std::mutex lock;
  return lock;
}

struct Plans {
  fftwf_plan forward;
  fftwf_plan inverse;
  fftwf_plan halfComplex;  // forward complex transform of n/2 points, for forwardInputBins
};

namespace {

// Every array handed to a plan shares this alignment, which is what lets one plan run on any
// object's arrays through the new-array execute calls.
constexpr size_t kAlignment = 64;

void* allocateAligned(size_t bytes) {
  void* p = nullptr;
  return posix_memalign(&p, kAlignment, bytes) == 0 ? p : nullptr;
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
      fftwf_destroy_plan(entry.second.halfComplex);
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
  Plans plans{nullptr, nullptr, nullptr};
  if (real && spectrum) {
    int const size = static_cast<int>(n);
    plans.forward = fftwf_plan_dft_r2c_1d(size, real, spectrum, FFTW_ESTIMATE);
    plans.inverse = fftwf_plan_dft_c2r_1d(size, spectrum, real, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
    plans.halfComplex = fftwf_plan_dft_1d(size / 2, reinterpret_cast<fftwf_complex*>(real), spectrum, FFTW_FORWARD,
                                          FFTW_ESTIMATE);
  }
  std::free(real);
  std::free(spectrum);
  if (!plans.forward || !plans.inverse || !plans.halfComplex) {
    if (plans.forward) fftwf_destroy_plan(plans.forward);
    if (plans.inverse) fftwf_destroy_plan(plans.inverse);
    if (plans.halfComplex) fftwf_destroy_plan(plans.halfComplex);
    return nullptr;
  }
  return &cache.emplace(n, plans).first->second;
}

}  // namespace

FftwRealFFT::~FftwRealFFT() { release(); }

void FftwRealFFT::release() {
  std::free(real_);
  std::free(spectrum_);
  std::free(half_);
  std::free(twiddles_);
  real_ = nullptr;
  spectrum_ = nullptr;
  half_ = nullptr;
  twiddles_ = nullptr;
  plans_ = nullptr;
  n_ = 0;
}

bool FftwRealFFT::init(size_t n) {
  release();
  if (n < 2 || (n & (n - 1)) != 0 || n > (size_t{1} << 30)) return false;
  plans_ = plansForSize(n);
  real_ = static_cast<float*>(allocateAligned(n * sizeof(float)));
  spectrum_ = static_cast<float*>(allocateAligned((n / 2 + 1) * 2 * sizeof(float)));
  half_ = static_cast<float*>(allocateAligned(n * sizeof(float)));
  twiddles_ = static_cast<float*>(allocateAligned((n / 2 + 1) * 2 * sizeof(float)));
  if (!plans_ || !real_ || !spectrum_ || !half_ || !twiddles_) {
    release();
    return false;
  }
  for (size_t k = 0; k <= n / 2; ++k) {
    double const angle = -2.0 * std::acos(-1.0) * static_cast<double>(k) / static_cast<double>(n);
    twiddles_[2 * k] = static_cast<float>(std::cos(angle));
    twiddles_[2 * k + 1] = static_cast<float>(std::sin(angle));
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

namespace {

// X[k] for k = from .. to - 1, all strictly between 0 and n/2, from the half-size transform z.
[[gnu::noinline]] void splitBins(const float* __restrict z, const float* __restrict twiddles, float* __restrict x,
                                 size_t half, size_t from, size_t to) {
  for (size_t k = from; k < to; ++k) {
    float const zr = z[2 * k], zi = z[2 * k + 1];
    float const wr = z[2 * (half - k)], wi = -z[2 * (half - k) + 1];
    float const er = 0.5f * (zr + wr), ei = 0.5f * (zi + wi);
    float const odr = 0.5f * (zi - wi), odi = -0.5f * (zr - wr);
    float const tr = twiddles[2 * k], ti = twiddles[2 * k + 1];
    x[2 * k] = er + tr * odr - ti * odi;
    x[2 * k + 1] = ei + tr * odi + ti * odr;
  }
}

}  // namespace

const float* FftwRealFFT::forwardInputBins(size_t firstBin, size_t endBin) {
  if (n_ == 0) return nullptr;
  size_t const half = n_ / 2;
  if (endBin > half + 1) endBin = half + 1;
  // The n real samples read as n/2 complex ones z[m] = x[2m] + i x[2m + 1]. With Z their
  // transform, the even samples' spectrum is E[k] = (Z[k] + conj Z[n/2 - k]) / 2 and the odd
  // ones' O[k] = (Z[k] - conj Z[n/2 - k]) / 2i, and X[k] = E[k] + e^(-2 pi i k / n) O[k].
  fftwf_execute_dft(plans_->halfComplex, reinterpret_cast<fftwf_complex*>(real_),
                    reinterpret_cast<fftwf_complex*>(half_));
  // Bins 0 and n/2 both come from Z[0]: the sum and the difference of its parts.
  if (firstBin == 0 && endBin > 0) {
    spectrum_[0] = half_[0] + half_[1];
    spectrum_[1] = 0.0f;
  }
  if (firstBin <= half && endBin > half) {
    spectrum_[2 * half] = half_[0] - half_[1];
    spectrum_[2 * half + 1] = 0.0f;
  }
  size_t const from = firstBin > 1 ? firstBin : 1;
  size_t const to = endBin < half ? endBin : half;
  if (from < to) splitBins(half_, twiddles_, spectrum_, half, from, to);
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
