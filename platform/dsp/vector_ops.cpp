#include "platform/dsp/vector_ops.h"

#include <algorithm>

namespace platform_dsp {

void multiplyByScalar(float* __restrict v, float k, int n) {
  for (int i = 0; i < n; ++i) v[i] *= k;
}

// No __restrict: callers may square a vector in place (w == v).
void multiplyElementwise(float* v, const float* w, int n) {
  for (int i = 0; i < n; ++i) v[i] *= w[i];
}

// Four independent lanes let the comparisons run side by side without reassociating floats.
float maximum(const float* __restrict v, int n) {
  float lanes[4] = {v[0], v[0], v[0], v[0]};
  int i = 0;
  for (; i + 4 <= n; i += 4)
    for (int l = 0; l < 4; ++l) lanes[l] = std::max(lanes[l], v[i + l]);
  float m = std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3]));
  for (; i < n; ++i) m = std::max(m, v[i]);
  return m;
}

}  // namespace platform_dsp
