// Reproducible uniform noise for tests that compare a computation against a direct one.
#pragma once

#include <cstddef>
#include <random>
#include <vector>

inline std::vector<float> randomSignal(size_t n, unsigned seed, float lo = -1.0f, float hi = 1.0f) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> dist(lo, hi);
  std::vector<float> v(n);
  for (auto& x : v) x = dist(rng);
  return v;
}
