#include "platform/dsp/fftw_real_fft.h"

#include "platform/dsp/fftw_planner_lock.h"
#include "platform/dsp/vector_clones.h"

#include <fftw3.h>

#include <cmath>
#include <cstring>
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
  fftwf_plan halfComplex;  // forward complex transform of n/2 points, for forwardInputMagnitudes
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
  std::free(mirror_);
  std::free(cosines_);
  mirror_ = nullptr;
  cosines_ = nullptr;
  sines_ = nullptr;
  real_ = nullptr;
  spectrum_ = nullptr;
  half_ = nullptr;
  plans_ = nullptr;
  n_ = 0;
  twiddlesReady_ = false;
}

bool FftwRealFFT::init(size_t n) {
  release();
  if (n < 2 || (n & (n - 1)) != 0 || n > (size_t{1} << 30)) return false;
  plans_ = plansForSize(n);
  real_ = static_cast<float*>(allocateAligned(n * sizeof(float)));
  spectrum_ = static_cast<float*>(allocateAligned((n / 2 + 1) * 2 * sizeof(float)));
  half_ = static_cast<float*>(allocateAligned(n * sizeof(float)));
  mirror_ = static_cast<float*>(allocateAligned((n / 2 + 1) * 4 * sizeof(float)));
  cosines_ = static_cast<float*>(allocateAligned((n / 2 + 1) * 2 * sizeof(float)));
  sines_ = cosines_ ? cosines_ + (n / 2 + 1) : nullptr;
  if (!plans_ || !real_ || !spectrum_ || !half_ || !mirror_ || !cosines_) {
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

namespace {

// Z[k] and conj Z[n/2 - k] for k = from .. to - 1, apart into real and imaginary arrays at
// index k: the mirrored half read in the order of k, so that the split below reads every array
// forwards, one value a lane. Eight bins at a time, both halves loaded whole and their values
// put in place by shuffles.
[[gnu::noinline]] VM_VECTOR_CLONES void gatherHalves(const float* __restrict z, float* __restrict zr, float* __restrict zi,
                                    float* __restrict wr, float* __restrict wi, size_t half, size_t from, size_t to) {
  using V8 = float __attribute__((vector_size(32)));
  using I8 = int __attribute__((vector_size(32)));
  size_t k = from;
  for (; k + 8 <= to; k += 8) {
    V8 a, b, c, d;
    std::memcpy(&a, z + 2 * k, sizeof a);
    std::memcpy(&b, z + 2 * k + 8, sizeof b);
    // Bins half - k - 7 .. half - k, lowest first.
    std::memcpy(&c, z + 2 * (half - k - 7), sizeof c);
    std::memcpy(&d, z + 2 * (half - k - 7) + 8, sizeof d);
    V8 const re = __builtin_shuffle(a, b, I8{0, 2, 4, 6, 8, 10, 12, 14});
    V8 const im = __builtin_shuffle(a, b, I8{1, 3, 5, 7, 9, 11, 13, 15});
    V8 const mirrorRe = __builtin_shuffle(c, d, I8{14, 12, 10, 8, 6, 4, 2, 0});
    V8 const mirrorIm = -__builtin_shuffle(c, d, I8{15, 13, 11, 9, 7, 5, 3, 1});
    std::memcpy(zr + k, &re, sizeof re);
    std::memcpy(zi + k, &im, sizeof im);
    std::memcpy(wr + k, &mirrorRe, sizeof mirrorRe);
    std::memcpy(wi + k, &mirrorIm, sizeof mirrorIm);
  }
  for (; k < to; ++k) {
    zr[k] = z[2 * k];
    zi[k] = z[2 * k + 1];
    wr[k] = z[2 * (half - k)];
    wi[k] = -z[2 * (half - k) + 1];
  }
}

// |X[k]| for k = from .. to - 1, all strictly between 0 and n/2, from the gathered halves:
// independent bins, so the loop runs as vector code.
[[gnu::noinline]] VM_VECTOR_CLONES void splitMagnitudes(const float* __restrict zr, const float* __restrict zi,
                                       const float* __restrict wr, const float* __restrict wi,
                                       const float* __restrict cosines, const float* __restrict sines,
                                       float* __restrict magnitude, size_t from, size_t to) {
  for (size_t k = from; k < to; ++k) {
    float const er = 0.5f * (zr[k] + wr[k]), ei = 0.5f * (zi[k] + wi[k]);
    float const odr = 0.5f * (zi[k] - wi[k]), odi = -0.5f * (zr[k] - wr[k]);
    float const xr = er + cosines[k] * odr - sines[k] * odi;
    float const xi = ei + cosines[k] * odi + sines[k] * odr;
    magnitude[k] = std::sqrt(xr * xr + xi * xi);
  }
}

}  // namespace

// The twiddles are made on the first call of a split: most transforms of a size never split.
void FftwRealFFT::makeTwiddles() {
  if (twiddlesReady_) return;
  for (size_t k = 0; k <= n_ / 2; ++k) {
    double const angle = -2.0 * std::acos(-1.0) * static_cast<double>(k) / static_cast<double>(n_);
    cosines_[k] = static_cast<float>(std::cos(angle));
    sines_[k] = static_cast<float>(std::sin(angle));
  }
  twiddlesReady_ = true;
}

FftwRealFFT::Inner FftwRealFFT::halfTransform(size_t firstBin, size_t& endBin) {
  size_t const half = n_ / 2;
  if (endBin > half + 1) endBin = half + 1;
  // The n real samples read as n/2 complex ones z[m] = x[2m] + i x[2m + 1]. With Z their
  // transform, the even samples' spectrum is E[k] = (Z[k] + conj Z[n/2 - k]) / 2 and the odd
  // ones' O[k] = (Z[k] - conj Z[n/2 - k]) / 2i, and X[k] = E[k] + e^(-2 pi i k / n) O[k].
  makeTwiddles();
  fftwf_execute_dft(plans_->halfComplex, reinterpret_cast<fftwf_complex*>(real_),
                    reinterpret_cast<fftwf_complex*>(half_));
  return {firstBin > 1 ? firstBin : 1, endBin < half ? endBin : half};
}

const float* FftwRealFFT::forwardInputMagnitudes(size_t firstBin, size_t endBin) {
  if (n_ == 0) return nullptr;
  size_t const half = n_ / 2;
  Inner const inner = halfTransform(firstBin, endBin);
  float* magnitude = spectrum_;  // n/2 + 1 values, the first half of the spectrum's room
  if (firstBin == 0 && endBin > 0) magnitude[0] = std::fabs(half_[0] + half_[1]);
  if (firstBin <= half && endBin > half) magnitude[half] = std::fabs(half_[0] - half_[1]);
  if (inner.from < inner.to) {
    float* zr = mirror_;
    float* zi = zr + (half + 1);
    float* wr = zi + (half + 1);
    float* wi = wr + (half + 1);
    gatherHalves(half_, zr, zi, wr, wi, half, inner.from, inner.to);
    splitMagnitudes(zr, zi, wr, wi, cosines_, sines_, magnitude, inner.from, inner.to);
  }
  return magnitude;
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
