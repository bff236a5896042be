// CQVScroller: the arithmetic of one scroll bar, without drawing. It relates a window onto
// some data (display size), the data size, the data offset shown at the window's start and a
// thumb moving along a track. Whichever of thumb position and data offset was set last is the
// master; GetCalculations derives the other from it and clamps both. Plain values, no thread
// of its own: the owner calls it from wherever it keeps its state.
#pragma once

class CQVScroller {
 public:
  // Mode 0 keeps the offset inside the data; any other mode lets it run past both ends
  // (the rubber band of kinetic scrolling).
  explicit CQVScroller(int mode) : mode_(mode) {}

  void SetDisplaySize(double v);
  void SetSliderSizes(double track, double minThumb);
  void SetDataSize(double v);
  void SetDataOffset(double v);
  void SetSliderPos(double v);

  double GetSliderCurrentSize() const { return thumbSize_; }
  double GetSliderCurrentPos() const { return thumbPos_; }
  double GetDataCurrentOffset() const { return dataOffset_; }
  double GetDisplaySize() const { return displaySize_; }
  double GetDataSize() const { return dataSize_; }
  double GetTrackSize() const { return trackSize_; }

  void GetCalculations(double& thumbSize, double& thumbPos, double& dataOffset);

 private:
  void offsetFromThumb(double range, double span);
  void thumbFromOffset(double range, double span);

  int mode_;
  int thumbIsMaster_ = 1;
  double displaySize_ = 100;
  double minThumbSize_ = 10;
  double trackSize_ = 100;
  double thumbSize_ = 10;
  double thumbPos_ = 0;
  double dataSize_ = 100;
  double dataOffset_ = 0;
};
