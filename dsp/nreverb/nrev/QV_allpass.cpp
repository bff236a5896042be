#include "dsp/nreverb/nrev/QV_allpass.h"

#include <algorithm>

#include "dsp/nreverb/nrev/QV_diag.h"
#include "platform/dsp/vector_clones.h"

namespace {

// line[i] holds the sample written a line ago; it comes out less the input, and the input plus
// the feedback share of it goes in.
VM_VECTOR_CLONES void allpassRun(float* __restrict line, float* __restrict samples, float feedback, long frames) {
  for (long i = 0; i < frames; ++i) {
    float const b = QV_utils::undenormal(line[i]);
    float const x = samples[i];
    line[i] = x + feedback * b;
    samples[i] = b - x;
  }
}

}  // namespace

void QV_allpass::setsize(long size) {
  if (size < 1) size = 1;
  if (size == getsize()) return;
  QV_diagLine(diag_, "allpass::setsize(%ld)\n", size);
  QV_utils::carryOver(buffer_, index_, size);
}

void QV_allpass::mute() {
  std::fill(buffer_.begin(), buffer_.end(), 0.0f);
  index_ = 0;
}

void QV_allpass::processBlock(float* samples, long frames) {
  long const size = getsize();
  for (long done = 0; done < frames;) {
    long const run = std::min(frames - done, size - index_);
    allpassRun(buffer_.data() + index_, samples + done, feedback_, run);
    done += run;
    index_ += run;
    if (index_ >= size) index_ = 0;
  }
}
