// Float vector operations shared by the codecs, the mixer and the analysis, and the aligned
// allocation they like. Every helper has two paths that give identical results: the platform
// vector path (platform/dsp) once ACC_DetectCPU has run, plain loops before. Reentrant.
#pragma once

#include <atomic>
#include <cstddef>

// Which path the helpers take. Written once during start-up (ACC_DetectCPU), and by tests and
// benches comparing the two paths; a helper running at that moment may take either path, which
// is harmless because both agree.
struct QVVectorPath {
  // Non-zero selects the platform vector path.
  std::atomic<int> usePlatform{0};
};
QVVectorPath& vectorPath();

// The first call turns the vector path on and returns false; later calls return true.
bool ACC_DetectCPU();

void multiply_float_vector(float* v, float k, int n);
void multiply_float_vector(float* v, const float* w, int n);
// Scales v so that its largest value becomes peak; the largest is taken as at least 0.01 so
// that silence stays silence.
void normalize_float_vector(float* v, int n, float peak);

// 16-byte aligned blocks; null on failure. Release with free_a.
void* malloc_a(size_t bytes, bool zero);
void free_a(void* p);
