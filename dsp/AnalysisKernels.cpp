#include "dsp/AnalysisKernels.h"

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

double AutoCorrelation(float* v, int n, int lag) {
  if (!v || lag < 0 || n < 2) return 0.0;
  double sum = 0.0;
  for (int i = 0; i + 1 < n; ++i) sum += static_cast<double>(v[i] * v[i + lag]);
  return sum;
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
