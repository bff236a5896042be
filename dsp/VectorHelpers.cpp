/*
 * Scales and normalises float arrays in place, each call choosing platform routines or plain loops
 * by one process-wide flag.
 */
#include "dsp/VectorHelpers.h"

#include <cstdlib>
#include <cstring>

#include "platform/dsp/vector_ops.h"

// Built on first use, so static initialisers elsewhere can call it too.
QVVectorPath& vectorPath() {
  static QVVectorPath path;
  return path;
}

namespace {

std::atomic<bool> cpuDetected{false};

bool useVectorPath() {
  return vectorPath().usePlatform.load(std::memory_order_relaxed) != 0;
}

}  // namespace

bool ACC_DetectCPU() {
  // The exchange lets exactly one of several racing callers go on to set the path.
  if (cpuDetected.exchange(true)) return true;
  vectorPath().usePlatform.store(1, std::memory_order_relaxed);
  return false;
}

void multiply_float_vector(float* v, float k, int n) {
  if (useVectorPath()) return platform_dsp::multiplyByScalar(v, k, n);
  for (int i = 0; i < n; ++i) v[i] *= k;
}

void multiply_float_vector(float* v, const float* w, int n) {
  if (useVectorPath()) return platform_dsp::multiplyElementwise(v, w, n);
  for (int i = 0; i < n; ++i) v[i] *= w[i];
}

void normalize_float_vector(float* v, int n, float peak) {
  if (n <= 0) return;
  float m;
  if (useVectorPath()) {
    m = platform_dsp::maximum(v, n);
  } else {
    m = v[0];
    for (int i = 1; i < n; ++i)
      if (v[i] > m) m = v[i];
  }
  // Negated so that a NaN maximum also becomes 0.01; with peak 1, a maximum of 0.004 gives gain
  // 100, not 250.
  if (!(m >= 0.01f)) m = 0.01f;
  multiply_float_vector(v, peak / m, n);
}

void* malloc_a(size_t bytes, bool zero) {
  void* p = nullptr;
  // Zero bytes still asks for 16, so null means failure only.
  if (posix_memalign(&p, 16, bytes == 0 ? 16 : bytes) != 0) return nullptr;
  if (zero) std::memset(p, 0, bytes);
  return p;
}

void free_a(void* p) { std::free(p); }
