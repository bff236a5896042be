#include "common/QVScroller.h"

#include <algorithm>

void CQVScroller::SetDisplaySize(double v) { displaySize_ = std::max(1.0, v); }

void CQVScroller::SetSliderSizes(double track, double minThumb) {
  minThumbSize_ = std::max(1.0, minThumb);
  trackSize_ = std::max(2.0, track);
  // The thumb must always have room to move by at least one pixel.
  if (trackSize_ <= minThumbSize_) trackSize_ = minThumbSize_ + 1;
}

void CQVScroller::SetDataSize(double v) { dataSize_ = std::max(0.0, v); }

void CQVScroller::SetDataOffset(double v) {
  dataOffset_ = v;
  thumbIsMaster_ = 0;
}

void CQVScroller::SetSliderPos(double v) {
  thumbPos_ = v;
  thumbIsMaster_ = 1;
}

void CQVScroller::offsetFromThumb(double range, double span) {
  thumbPos_ = std::clamp(thumbPos_, 0.0, std::max(0.0, range));
  dataOffset_ = range > 0 ? thumbPos_ * std::max(0.0, span) / range : 0;
}

void CQVScroller::thumbFromOffset(double range, double span) {
  if (mode_ == 0) {
    dataOffset_ = std::clamp(dataOffset_, 0.0, std::max(0.0, span));
  } else {
    // Up to a window less one pixel may be pulled past the start, and the end may be
    // scrolled up to the data's last pixel.
    dataOffset_ = std::max(dataOffset_, 1 - displaySize_);
    dataOffset_ = std::min(dataOffset_, dataSize_ - 1);
  }
  if (dataOffset_ > 0) {
    double const pos = span > 0 ? dataOffset_ * range / span : 0;
    thumbPos_ = std::clamp(pos, 0.0, std::max(0.0, range));
  } else {
    thumbPos_ = 0;
  }
}

void CQVScroller::GetCalculations(double& thumbSize, double& thumbPos, double& dataOffset) {
  if (dataSize_ > 0) {
    double s = displaySize_ * trackSize_ / dataSize_;
    if (s <= minThumbSize_) s = minThumbSize_;
    if (s > trackSize_) s = trackSize_;
    thumbSize_ = s;
  } else {
    thumbSize_ = trackSize_;
  }
  double const range = trackSize_ - thumbSize_;
  // One more than the last fully scrolled position, so the thumb's end shows the last pixel.
  double const span = dataSize_ - displaySize_ + 1;
  if (thumbIsMaster_)
    offsetFromThumb(range, span);
  else
    thumbFromOffset(range, span);
  thumbSize = thumbSize_;
  thumbPos = thumbPos_;
  dataOffset = dataOffset_;
}
