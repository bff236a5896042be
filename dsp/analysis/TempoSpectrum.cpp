#include "dsp/analysis/TempoSpectrum.h"

#include <algorithm>

namespace {

int nextPowerOfTwo(int n) {
  int p = 1;
  while (p < n) p <<= 1;
  return p;
}

}  // namespace

bool TempoSpectrum::prepare(int size) {
  if (size <= 0) return false;
  if (fft_.getSize() == static_cast<size_t>(size)) return true;
  buffer_.clear();
  if (!fft_.init(static_cast<size_t>(size))) return false;
  buffer_.resize(static_cast<size_t>(size));
  re_.resize(static_cast<size_t>(size) / 2 + 1);
  im_.resize(re_.size());
  return true;
}

bool TempoSpectrum::transform(const float* x, int n, int size) {
  if (!x || n <= 0 || size < n || !prepare(size)) return false;
  // The inverse transform of an earlier call leaves its output past n: the padding is made anew.
  std::copy(x, x + n, buffer_.begin());
  std::fill(buffer_.begin() + n, buffer_.end(), 0.0f);
  fft_.fft(buffer_.data(), re_.data(), im_.data());
  return true;
}

void TempoSpectrum::autocorrelation(const float* x, int n, float* out, int lags) {
  if (lags <= 0) return;
  std::fill(out, out + lags, 0.0f);
  if (!x || n <= 0) return;
  // No product reaches a lag of n or more: those stay exactly 0. Zeros past the curve for the
  // lags computed keep the circular transform's products from wrapping round into them.
  int const computed = std::min(lags, n);
  if (!transform(x, n, nextPowerOfTwo(n + computed))) return;
  // The power spectrum, whose inverse is the plain autocorrelation. Squaring the real and
  // imaginary parts separately instead adds an odd term that depends on where the beats fall
  // and pulls the peak a few lags short: 2 BPM too fast on a clean 140 BPM pattern.
  for (size_t k = 0; k < re_.size(); ++k) {
    re_[k] = re_[k] * re_[k] + im_[k] * im_[k];
    im_[k] = 0.0f;
  }
  fft_.ifft(buffer_.data(), re_.data(), im_.data());
  std::copy(buffer_.begin(), buffer_.begin() + computed, out);
}
