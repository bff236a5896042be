#include "opengl_directx/QVFramePacer.h"

#include <thread>

QVFramePacer::QVFramePacer(int maxPassesPerSecond)
    : slot_(std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) / maxPassesPerSecond) {}

void QVFramePacer::passDrewNothing() {
  if (!started_ || slotLent_) {
    waitForNextSlot();
    return;
  }
  slotLent_ = true;
  nextSlot_ += slot_;
}

void QVFramePacer::waitForNextSlot() {
  slotLent_ = false;
  Clock::time_point const now = Clock::now();
  if (!started_) {
    started_ = true;
    nextSlot_ = now;
  }
  nextSlot_ += slot_;
  if (nextSlot_ <= now) {
    nextSlot_ = now;
    return;
  }
  std::this_thread::sleep_until(nextSlot_);
}
