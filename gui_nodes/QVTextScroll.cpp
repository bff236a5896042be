/*
 * Moves a caption's offset between 0 and the overflow, turning round at both limits; reset() sets
 * the limit before step() is called.
 */
#include "gui_nodes/QVTextScroll.h"

void QVTextScroll::reset(float overflow, bool scroll) {
  overflow_ = overflow;
  scrolling_ = scroll;
  offset_ = 0.0f;
  direction_ = 1.0f;
  passes_ = 0;
  pauseTimer_ = -1.0f;
}

void QVTextScroll::step(double dt) {
  if (pauseTimer_ >= 0.0f) {
    pauseTimer_ += static_cast<float>(dt);
    if (pauseTimer_ >= pauseSeconds) pauseTimer_ = -1.0f;
  }
  if (!scrolling_ || passes_ >= maxPasses || pauseTimer_ >= 0.0f) return;
  offset_ += direction_ * speedPxPerSecond * static_cast<float>(dt);
  if (offset_ > overflow_) {
    offset_ = overflow_;
    direction_ = -1.0f;
    startPause();
  } else if (offset_ < 0.0f) {
    offset_ = 0.0f;
    direction_ = 1.0f;
    startPause();
    ++passes_;
  }
}

void QVTextScroll::replayOnePass() {
  if (!scrolling_ || passes_ < maxPasses) return;
  // Leaves exactly one pass to run and drops the pause that the last return to the start began.
  passes_ = maxPasses - 1;
  pauseTimer_ = -1.0f;
}
