#include "dsp/AnalysisKernels.h"

#include "platform/dsp/vector_clones.h"

#include <algorithm>
#include <cmath>

float BPMToBeatSize(float bpm, float rate) { return rate * 60.0f / bpm; }

float BeatSizeToBPM(float beatSize, float rate) { return rate * 60.0f / beatSize; }

void FindMaxElement(float* v, int start, int end, float& max, int& index) {
  // Values of 50 and more are analysis sentinels, not peaks.
  max = 0.0f;
  index = start;
  for (int i = start; i < end; ++i) {
    if (v[i] < 50.0f && v[i] > max) {
      max = v[i];
      index = i;
    }
  }
}

namespace {

// The products of `count` values with those `lag` later, in eight lanes of double (lane l takes
// every i = l mod 8), the lanes added last in order: a comb over minutes of onset values runs
// as vector code. The order differs from one running sum only by rounding far below the gaps
// between tempos' scores.
VM_VECTOR_CLONES double laneProducts(const float* __restrict v, int count, int lag) {
  constexpr int kLanes = 8;
  double lanes[kLanes] = {};
  int i = 0;
  for (; i + kLanes <= count; i += kLanes)
    for (int l = 0; l < kLanes; ++l) lanes[l] += static_cast<double>(v[i + l] * v[i + l + lag]);
  for (int l = 0; i < count; ++i, ++l) lanes[l] += static_cast<double>(v[i] * v[i + lag]);
  double sum = 0.0;
  for (double lane : lanes) sum += lane;
  return sum;
}

}  // namespace

// In independent lanes so that it runs as vector code.
float maxAbs(const float* __restrict x, int count) {
  constexpr int kLanes = 8;
  float lanes[kLanes] = {};
  int i = 0;
  for (; i + kLanes <= count; i += kLanes)
    for (int l = 0; l < kLanes; ++l) lanes[l] = std::max(lanes[l], std::fabs(x[i + l]));
  float peak = 0.0f;
  for (float l : lanes) peak = std::max(peak, l);
  for (; i < count; ++i) peak = std::max(peak, std::fabs(x[i]));
  return peak;
}

double AutoCorrelation(const float* v, int n, int lag) {
  if (!v || lag < 0 || n < 2) return 0.0;
  return laneProducts(v, n - 1, lag);
}

double ResonateAndGetEnergy(float* src, float* dst, int count, int period) {
  if (period <= 0 || period > count) return 0.0;
  float const g = static_cast<float>(std::pow(0.5, 386.0 / period));
  double energy = 0.0;
  for (int i = 0; i < count; ++i) {
    float const delayed = i >= period ? dst[i - period] : src[count - period + i];
    dst[i] = (1.0f - g) * src[i] + g * delayed;
    energy += static_cast<double>(dst[i] * dst[i]);
  }
  return energy;
}
