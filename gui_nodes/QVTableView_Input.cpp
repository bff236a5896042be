// Pointer and wheel input of the table: kinetic scrolling, thumb drags, clicks and swipes.
#include <algorithm>
#include <cmath>

#include "gui_nodes/QVTableView.h"

namespace {
constexpr double kFlingWindowS = 0.05;
constexpr double kFlingMinIntervalS = 0.0005;
constexpr double kFlingMaxIntervalS = 0.02;
constexpr double kFlingDivisor = 8;
constexpr float kClickTravel = 3;
constexpr float kSwipeMinX = 64;
constexpr float kSwipeMaxY = 8;
constexpr float kFadeInPerS = 6;
constexpr float kFadeOutPerS = -8;

bool within(float v, float lo, float hi) { return v >= lo && v <= hi; }
}  // namespace

void QVTableView::actionPress(float x, float y, int) {
  press_ = last_ = {x, y};
  float const barTop = (float)(height_ - kBarThickness);
  float const barLeft = (float)(width_ - kBarThickness);
  // A bar that has not been drawn yet has length -1 and cannot be grabbed. If both thumbs match in
  // the corner, actionMove serves the horizontal one.
  draggingH_ = hBar_.drawnLen > 0 && within(x, hBar_.drawnPos + 2, hBar_.drawnPos + 2 + hBar_.drawnLen + 1) &&
               within(y, barTop, (float)height_);
  draggingV_ = vBar_.drawnLen > 0 && within(x, barLeft, (float)width_) &&
               within(y, vBar_.drawnPos + 2, vBar_.drawnPos + 2 + vBar_.drawnLen + 1);
  // The thumb position at the press is kept because a drag adds the whole travel since then;
  // adding it to drawnPos would count earlier travel again once the bar is redrawn.
  hBar_.pressPos = hBar_.drawnPos;
  vBar_.pressPos = vBar_.drawnPos;
  pressed_ = 1;
  moved_ = 0;
  timeSinceLastMove_ = lastMoveInterval_ = draggingV_ ? -1 : 0;
}

void QVTableView::actionMove(float x, float y) {
  if (draggingH_) {
    hScroller_.SetSliderPos(hBar_.pressPos + (x - press_.x));
    return;
  }
  if (draggingV_) {
    vScroller_.SetSliderPos(vBar_.pressPos + (y - press_.y));
    return;
  }
  double d = last_.y - y;
  double const now = vScroller_.GetDataCurrentOffset();
  // Past either end the content follows the pointer at half speed: the rubber band.
  if (now > vScroller_.GetDataSize() - vScroller_.GetDisplaySize() || now < 0) d /= 2;
  // The target moves with the content, so no older wheel or fling target is left to pull it away
  // from the pointer.
  targetOffset_ = now + d;
  vScroller_.SetDataOffset(targetOffset_);
  previous_ = last_;
  last_ = {x, y};
  lastMoveInterval_ = timeSinceLastMove_;
  timeSinceLastMove_ = 0;
  moved_ = 1;
}

void QVTableView::actionRelease(float x, float y, int button) {
  if (draggingH_ || draggingV_) {
    if (draggingV_) timeSinceLastMove_ = -1;
    draggingH_ = draggingV_ = false;
    pressed_ = 0;
    return;
  }
  if (moved_ && timeSinceLastMove_ >= 0 && timeSinceLastMove_ < kFlingWindowS) {
    // Two moves handled in the same instant would give an interval of 0 and a division by zero,
    // hence the lower bound. With 10 px in 0.01 s the target lies 10 / (0.01 * 8) = 125 px further
    // on.
    double const t = std::clamp(lastMoveInterval_, kFlingMinIntervalS, kFlingMaxIntervalS);
    targetOffset_ = vScroller_.GetDataCurrentOffset() + (previous_.y - last_.y) / (t * kFlingDivisor);
  }
  pressed_ = 0;
  timeSinceLastMove_ = -1;
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  int row = -1, yInRow = 0;
  getRowAtPixelFromDisplay((int)y, row, yInRow);
  if (row < 0) return;
  float const dx = std::fabs(press_.x - last_.x);
  float const dy = std::fabs(press_.y - last_.y);
  // Travel is measured from the press to the last move, so a pointer that wanders and comes back
  // to its start still clicks.
  if (dx + dy < kClickTravel) delegate_->rowClicked(row, x, (float)yInRow, button, this);
  if (dx > kSwipeMinX && dy < kSwipeMaxY) delegate_->rowSwiped(row, this);
}

void QVTableView::actionScrollV(float dy) { targetOffset_ = vScroller_.GetDataCurrentOffset() + dy; }

void QVTableView::actionScrollH(float dx) {
  // A thumb that fills its bar, such as size 398 at width 400, leaves nothing to scroll sideways.
  if (hScroller_.GetSliderCurrentSize() < width_ - 2) hScroller_.SetDataOffset(hScroller_.GetDataCurrentOffset() + dx);
}

void QVTableView::actionEnter() { barFadeSpeed_ = kFadeInPerS; }

void QVTableView::actionLeave() { barFadeSpeed_ = kFadeOutPerS; }
