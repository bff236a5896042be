#include "dsp/nreverb/nrev/QV_comb.h"

#include <algorithm>

#include "dsp/nreverb/nrev/QV_diag.h"

void QV_comb::setsize(long size) {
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
