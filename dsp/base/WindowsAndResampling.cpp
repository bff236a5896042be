#include "dsp/base/WindowsAndResampling.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;

double symmetricPhase(int i, int n) { return kTwoPi * i / (n - 1); }

}  // namespace

void DoWindowFunc(TWindowFunctions type, int n, float* v) {
  if (n < 1) return;
  // Hamming and Hann span n - 1 intervals; a single sample has none and keeps its value rather
  // than being multiplied by 0/0.
  if (n == 1 && (type == kWindowHamming || type == kWindowHann)) return;
  switch (type) {
    case kWindowTriangular: {
      int const h = n / 2;
      for (int i = 0; i < h; ++i) {
        double const rise = static_cast<double>(i) / h;
        v[i] *= static_cast<float>(rise);
        v[h + i] *= static_cast<float>(1.0 - rise);
      }
      break;
    }
    case kWindowHamming:
      for (int i = 0; i < n; ++i) v[i] *= static_cast<float>(0.54 - 0.46 * std::cos(symmetricPhase(i, n)));
      break;
    case kWindowHann:
      for (int i = 0; i < n; ++i) v[i] *= static_cast<float>(0.5 - 0.5 * std::cos(symmetricPhase(i, n)));
      break;
    case kWindowBlackman:
      for (int i = 0; i < n; ++i) {
        double const phase = kTwoPi * i / n;
        v[i] *= static_cast<float>(0.42 - 0.5 * std::cos(phase) + 0.08 * std::cos(2.0 * phase));
      }
      break;
  }
}

int CalculateDestinationSamples(double fromRate, double frames, double toRate) {
  if (!(fromRate > 0) || !(frames > 0) || !(toRate > 0)) return 0;
  double const result = std::round(frames * toRate / fromRate);
  return result >= INT_MAX ? INT_MAX : static_cast<int>(result);
}

void ResampleFloatSamples(float* src, int srcFrames, float* dst, int dstFrames, int channels) {
  if (srcFrames < 1 || dstFrames < 1 || channels < 1) return;
  double const ratio = static_cast<double>(srcFrames) / dstFrames;
  int const lastFrame = srcFrames - 1;
  for (int c = 0; c < channels; ++c) {
    for (int j = 0; j + 1 < dstFrames; ++j) {
      double const p = ratio * j;
      int const f = std::min(static_cast<int>(std::floor(p)), lastFrame);
      // Upsampling by 2x or more reaches the last source frame before the last output frame;
      // interpolating toward the frame after it would read past the source.
      int const g = std::min(f + 1, lastFrame);
      float const t = static_cast<float>(p - f);
      dst[j * channels + c] = (1.0f - t) * src[f * channels + c] + t * src[g * channels + c];
    }
    dst[(dstFrames - 1) * channels + c] = src[lastFrame * channels + c];
  }
}

void resample_mono_floats(int srcLength, int dstLength, int count, float* src, float* dst) {
  if (count < 1 || srcLength < 1 || dstLength < 1) return;
  double const ratio = static_cast<double>(srcLength) / dstLength;
  for (int i = 0; i + 1 < count; ++i) {
    double const p = ratio * i;
    int const f = static_cast<int>(std::floor(p));
    float const t = static_cast<float>(p - f);
    dst[i] = t * src[f + 1] + (1.0f - t) * src[f];
  }
  // A short upsampled run (count * ratio < 1) would otherwise index src[-1].
  int const last = static_cast<int>(std::floor(count * ratio)) - 1;
  dst[count - 1] = src[std::max(last, 0)];
}
