// The platform's vector path for the float helpers of dsp/. Written so that the compiler can
// vectorise each loop; the results are bit-identical to the plain element-by-element loops
// (element-wise products are exact per element, and the maximum does not depend on the order
// in which elements are compared). Reentrant; any thread.
#pragma once

namespace platform_dsp {

void multiplyByScalar(float* v, float k, int n);
void multiplyElementwise(float* v, const float* w, int n);
// The largest of v[0..n-1]; n must be at least 1.
float maximum(const float* v, int n);

}  // namespace platform_dsp
