#include "dsp/analysis/TempoSpectrum.h"

#include <algorithm>
#include <cstring>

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
  source_.clear();
  if (!fft_.init(static_cast<size_t>(size))) return false;
  buffer_.resize(static_cast<size_t>(size));
  re_.resize(static_cast<size_t>(size) / 2 + 1);
  im_.resize(re_.size());
  power_.resize(re_.size());
  zeros_.assign(re_.size(), 0.0f);
  return true;
}

bool TempoSpectrum::holdsSpectrumOf(const float* x, int n) const {
  // Compared bit for bit: the same bits give the same spectrum, whatever they mean.
  return !source_.empty() && source_.size() == static_cast<size_t>(n) &&
         std::memcmp(source_.data(), x, sizeof(float) * static_cast<size_t>(n)) == 0;
}

bool TempoSpectrum::transform(const float* x, int n, int size) {
  if (!x || n <= 0 || size < n || !prepare(size)) return false;
  if (holdsSpectrumOf(x, n)) return true;
  // The inverse transform of an earlier call leaves its output past n: the padding is made anew.
  std::copy(x, x + n, buffer_.begin());
  std::fill(buffer_.begin() + n, buffer_.end(), 0.0f);
  fft_.fft(buffer_.data(), re_.data(), im_.data());
  source_.assign(x, x + n);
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
  // and pulls the peak a few lags short: 2 BPM too fast on a clean 140 BPM pattern. It goes
  // into arrays of its own, so that the spectrum stays for a later transform of the same curve.
  for (size_t k = 0; k < re_.size(); ++k) power_[k] = re_[k] * re_[k] + im_[k] * im_[k];
  fft_.ifft(buffer_.data(), power_.data(), zeros_.data());
  std::copy(buffer_.begin(), buffer_.begin() + computed, out);
}
