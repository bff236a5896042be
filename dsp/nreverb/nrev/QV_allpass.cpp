#include "dsp/nreverb/nrev/QV_allpass.h"

#include <algorithm>

#include "dsp/nreverb/nrev/QV_diag.h"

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
