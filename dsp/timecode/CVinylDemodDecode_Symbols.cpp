/*
 * A stored stretch of signal becomes a decoded word here. decodeFrame locates the symbol in the
 * delay store, transforms both channels at once as one complex signal, and has formSymbol separate
 * them again at each special bin. The resulting points, extended for the table code, go to the
 * trellis decoder and on to acceptWord.
 */
#include <algorithm>
#include <cmath>

#include "dsp/timecode/CVinylDemodDecode.h"

// The straight pieces meet at their limits, so a small change in r never makes the length jump:
// both sides give about 1.054 at r = 1.
double CVinylDemodDecode::qamLength(double r) {
  if (r > 2.0) return 0.0625 * r + 1.28921356237;
  if (r > 1.0) return 0.36012100898 * r + 0.69397154441;
  if (r > 0.5) return 1.1653760652 * r - 0.11128351181;
  return 0.94280904158 * r;
}

void CVinylDemodDecode::formSymbol(const float* re, const float* im, long bin, long symbol, bool backwards, double& I,
                                   double& Q, double* amplitudeRatio) const {
  long k = bin & 255, mirror = (256 - bin) & 255;
  double K = double(re[k]) + re[mirror], D = double(re[k]) - re[mirror];
  double M = double(im[k]) + im[mirror], E = double(im[k]) - im[mirror];
  I = K * M - E * D;
  Q = K * D + E * M;
  double right = M * M + D * D;
  double r = right > 0.0 ? std::sqrt((K * K + E * E) / right) : 1e6;
  if (amplitudeRatio) *amplitudeRatio = r;
  double length = 1.0;
  if (constellation_ == 16) length = fixedAmplitude_ ? (symbol % 2 == 0 ? r : 1.0 / r) : qamLength(r);
  double magnitude = std::hypot(I, Q);
  if (magnitude > 0.0) {
    I *= length / magnitude;
    Q *= length / magnitude;
  }
  if (backwards) Q = -Q;
}

namespace {

// Pushes ratios towards -1 or 1 with a steep ramp between: 0.8 gives -1, 1.0 gives 0 and 1.2 gives
// 1.
double tableAmplitude(double r) {
  if (r > 1.2) return 0.0625 * r + 0.925;
  if (r > 0.8) return 5.0 * r - 5.0;
  return 0.0625 * r - 1.05;
}

void unit(double x, double y, double& I, double& Q) {
  double m = std::hypot(x, y);
  I = m > 0.0 ? x / m : 1.0;
  Q = m > 0.0 ? y / m : 0.0;
}

}  // namespace

void CVinylDemodDecode::extendTableSymbols(double* symbolI, double* symbolQ, const double* ratios) {
  double a[8];
  for (int i = 0; i < 8; ++i) a[i] = tableAmplitude(ratios[i]);
  // Runs downwards so that no symbol is overwritten before it has moved; the arrays need room for
  // 11.
  for (int i = 8; i > 0; --i) {
    symbolI[i] = symbolI[i - 1];
    symbolQ[i] = symbolQ[i - 1];
  }
  unit(a[0] - a[1], -a[0] - a[1], symbolI[0], symbolQ[0]);
  unit(a[7] - a[6], -a[6] - a[7], symbolI[10], symbolQ[10]);
  unit(a[2] - a[5], a[2] + a[5], symbolI[9], symbolQ[9]);
  if ((a[4] - a[3]) / 2.0 > 0.0) {
    // Turns the point by 45 degrees, so (1, 0) becomes about (0.707, 0.707).
    double c = std::sqrt(0.5), i = symbolI[9], q = symbolQ[9];
    symbolI[9] = c * (i - q);
    symbolQ[9] = c * (i + q);
  }
}

void CVinylDemodDecode::decodeFrame(long symbolStep, double speed, double* symbolI, double* symbolQ,
                                    bool& accepted) {
  const CBinPhaseBump& bump = bumps_[1].peakPower() >= bumps_[0].peakPower() ? bumps_[1] : bumps_[0];
  long length = symbolDelay_.GetStateLen();
  // Counts back from the newest sample: those not yet detected, the 256-point window, then the
  // symbols since the peak. With heldBack_ 10, bump length 8, peak index 5 and step 512 that is 10
  // + 256 + 1024 = 1290.
  long offset = length - std::max<long>(heldBack_, 0) - 256 - (bump.length() - 1 - bump.peakIndex()) * symbolStep;
  while (offset < 0) offset += length;
  symbolDelay_.GetState(re_.data(), im_.data(), 256, offset);
  for (int i = 0; i < 256; ++i) {
    re_[size_t(i)] *= window_[size_t(i)];
    im_[size_t(i)] *= window_[size_t(i)];
  }
  fft_.forward(re_.data(), im_.data(), re_.data(), im_.data());
  double ratios[kMaxSpecialBins];
  long count = specialBinCount_;
  // Bins are read last to first: with 8 bins, symbol 0 comes from entry 7.
  for (long s = 0; s < count; ++s)
    formSymbol(re_.data(), im_.data(), specialBins_[size_t(count - 1 - s)], s, speed < 0.0, symbolI[s], symbolQ[s],
               &ratios[s]);
  if (constellation_ == 8 && kind_ == 5 && count == 8) {
    extendTableSymbols(symbolI, symbolQ, ratios);
    count = 11;
  }
  int64_t word = int64_t(trellis_->DecodeSequence(symbolI, symbolQ, int(count), int(relaxPeriod_), metrics_.data(),
                                                  nullptr));
  double metric = metrics_[0];
  bool parityAgrees = true;
  word = unpackWord(word, parityAgrees);
  lastWord_ = word;
  lastMetric_ = metric;
  decodeErrorMetric_ = 0.9 * decodeErrorMetric_ + 0.1 * metric;
  if (acceptWord(word, metric, parityAgrees, bump.phase(), speed > 0.0)) accepted = true;
}
