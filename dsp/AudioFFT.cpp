#include "dsp/AudioFFT.h"

#include <cassert>

#include "common/QVLogging.h"
#include "dsp/VectorHelpers.h"

namespace internal {
constexpr bool IsPowerOf2(size_t n) { return n != 0 && (n & (n - 1)) == 0; }
}  // namespace internal

QVFFTWAudioFFT::~QVFFTWAudioFFT() { init(0); }

bool QVFFTWAudioFFT::init(size_t size) {
  transform_.release();
  size_ = 0;
  log2Size_ = 0;
  if (size == 0) return true;
  // Release builds drop the assertion, so the size is refused at run time as well.
  assert(internal::IsPowerOf2(size));
  if (!internal::IsPowerOf2(size)) {
    QVLOG("QVFFTWAudioFFT::init: size %zu refused (internal::IsPowerOf2(size))", size);
    return false;
  }
  // A single sample is its own transform; the library path starts at two.
  if (size > 1 && !transform_.init(size)) {
    QVLOG("QVFFTWAudioFFT::init: no transform could be set up for size %zu", size);
    return false;
  }
  size_ = size;
  while ((size_t{1} << log2Size_) < size) ++log2Size_;
  return true;
}

void QVFFTWAudioFFT::fft(const float* in, float* re, float* im) {
  if (size_ == 0) return;
  if (size_ == 1) {
    re[0] = in[0];
    im[0] = 0.0f;
    return;
  }
  transform_.forward(in, re, im);
  im[0] = 0.0f;
  im[size_ / 2] = 0.0f;
}

void QVFFTWAudioFFT::ifft(float* out, const float* re, const float* im) {
  if (size_ == 0) return;
  if (size_ == 1) {
    out[0] = re[0];
    return;
  }
  transform_.inverse(out, re, im);
  multiply_float_vector(out, 1.0f / static_cast<float>(size_), static_cast<int>(size_));
}
