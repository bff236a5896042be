/*
 * Holds the vector passes that QV_comb::processBank runs over one comb's unwrapped stretch, and
 * the comb's resize and reset. A stretch must be read before it is fed, because feeding overwrites
 * the same cells.
 */
#include "dsp/nreverb/nrev/QV_comb.h"

#include <algorithm>

#include "dsp/nreverb/nrev/QV_diag.h"
#include "platform/dsp/vector_clones.h"

VM_VECTOR_CLONES void QV_combRun::read(float const* __restrict line, float* __restrict out, long frames) {
  for (long i = 0; i < frames; ++i) out[i] = QV_utils::undenormal(line[i]);
}

VM_VECTOR_CLONES void QV_combRun::feed(float* __restrict line, float const* __restrict in,
                                       float const* __restrict damped, float feedback, long frames) {
  for (long i = 0; i < frames; ++i) line[i] = in[i] + damped[i] * feedback;
}

VM_VECTOR_CLONES void QV_combRun::add(float* __restrict sum, float const* __restrict out, long frames) {
  for (long i = 0; i < frames; ++i) sum[i] += out[i];
}

void QV_comb::setsize(long size) {
  // process indexes buffer_ without testing for an empty line, so at least one sample has to
  // remain.
  if (size < 1) size = 1;
  if (size == getsize()) return;
  QV_diagLine(diag_, "comb::setsize(%ld)\n", size);
  QV_utils::carryOver(buffer_, index_, size);
}

void QV_comb::mute() {
  std::fill(buffer_.begin(), buffer_.end(), 0.0f);
  store_ = 0.0f;
  index_ = 0;
}
