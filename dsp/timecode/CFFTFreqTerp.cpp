/*
 * Turns a stream of stereo samples into one frequency and power estimate per hop. AnalyzeBuffer
 * fills two rings and stops at each hop, where analyse transforms the last 256 samples, finds the
 * strongest bin, smooths it through the median and refines it with CBinTerp. The caller passes the
 * unread samples again until all are used. Rings, hop count, medians and spectra carry over
 * between calls until clear.
 */
#include "dsp/timecode/CFFTFreqTerp.h"

#include <complex>

#include "dsp/timecode/CBinTerp.h"

void CFFTFreqTerp::setMedianLength(long length) {
  if (length == 3 || length == 5) medianLength_ = length;
}

void CFFTFreqTerp::clear() {
  ringL_.fill(0.0f);
  ringR_.fill(0.0f);
  write_ = 0;
  sinceHop_ = 0;
  winTick_ = 0;
  median3_.clear();
  median5_.clear();
  spectra_ = {};
}

long CFFTFreqTerp::AnalyzeBuffer(const float* left, const float* right, long n, bool& produced, Result& result) {
  produced = false;
  long used = 0;
  while (used < n) {
    ringL_[write_] = left[used];
    ringR_[write_] = right[used];
    write_ = (write_ + 1) & (kSize - 1);
    ++used;
    // The count survives the call: with a hop of 32, 100 samples after a clear are used as 32, 32,
    // 32 and 4, the last without a result.
    if (++sinceHop_ >= hop_) {
      sinceHop_ = 0;
      analyse(result);
      produced = true;
      break;
    }
  }
  return used;
}

long CFFTFreqTerp::medianPeak(long peak, long& spread) {
  return medianLength_ == 3 ? median3_.filter(peak, &spread) : median5_.filter(peak, &spread);
}

void CFFTFreqTerp::analyse(Result& result) {
  for (int i = 0; i < kSize; ++i) {
    orderedL_[i] = ringL_[(write_ + i) & (kSize - 1)];
    orderedR_[i] = ringR_[(write_ + i) & (kSize - 1)];
  }
  current_ = (current_ + 2) % 3;  // the oldest slot becomes the current spectrum
  Spectrum& s = spectra_[current_];
  fft_.forward(orderedL_.data(), orderedR_.data(), s.re.data(), s.im.data());

  double sum = 0.0, best = -1.0;
  long peak = 0;
  for (int k = 0; k < kSize; ++k) {
    double p = double(s.re[k]) * s.re[k] + double(s.im[k]) * s.im[k];
    sum += p;
    if (p > best) {
      best = p;
      peak = k;
    }
  }
  // Bins are made signed before the median, so that a peak wavering around zero stays together:
  // 255, 0, 1 become -1, 0, 1, with a spread of 2 and not 255.
  long signedPeak = peak > kSize / 2 ? peak - kSize : peak;
  long spread = 0;
  long smoothed = medianPeak(signedPeak, spread);
  // The medians are already fed during the warm-up, so a five-value window is full when the first
  // real result comes out.
  if (winTick_ < kWarmUpSpectra) {
    ++winTick_;
    result.frequencyBins = 0.0;
    result.meanPower = 0.0;
    return;
  }
  const Spectrum* used = &s;
  if (useMedian_) {
    signedPeak = smoothed;
    // A median describes the middle of its window, one hop back for three values and two for five,
    // so the fraction is taken from the spectrum of that moment.
    used = &spectra_[(current_ + (medianLength_ == 3 ? 1 : 2)) % 3];
  }
  long k = (signedPeak + kSize) & (kSize - 1);
  auto at = [used](long i) {
    i &= kSize - 1;
    return std::complex<double>(used->re[i], used->im[i]);
  };
  double delta = 0.0;
  if (std::abs(at(k)) > 0.0) delta = CBinTerp::Algorithm4(at(k - 1), at(k), at(k + 1));
  result.frequencyBins = k <= kSize / 2 ? k + delta : delta - (kSize - k);
  result.meanPower = sum / (double(kSize) * kSize);
  result.spread = spread;
}
