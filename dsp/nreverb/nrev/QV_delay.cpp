/*
 * Resizes and clears the delay line; a negative size counts as 0, and an unchanged size leaves the
 * contents alone.
 */
#include "dsp/nreverb/nrev/QV_delay.h"

#include <algorithm>

#include "dsp/nreverb/nrev/QV_diag.h"

void QV_delay::setsize(long size) {
  if (size < 0) size = 0;
  if (size == getsize()) return;
  QV_diagLine(diag_, "delay::setsize(%ld)\n", size);
  QV_utils::carryOver(buffer_, index_, size);
}

void QV_delay::mute() {
  std::fill(buffer_.begin(), buffer_.end(), 0.0f);
  index_ = 0;
}
