// QVFramePacer: the render loop's limiter. Swap interval 1 paces the loop where vertical blank
// is honoured; where it is not (Xvfb, software drivers, vblank_mode=0) swaps return at once,
// and the limiter sleeps out the rest of each pass's slot so that the loop stays at or below
// kMaxPassesPerSecond. A pass that overran starts a new slot grid rather than bursting to catch
// up. Render thread only.
#pragma once

#include <chrono>

class QVFramePacer {
 public:
  static constexpr int kMaxPassesPerSecond = 60;
  using Clock = std::chrono::steady_clock;

  explicit QVFramePacer(int maxPassesPerSecond = kMaxPassesPerSecond);

  // Called once at the end of every pass: returns when the pass's slot is over.
  void waitForNextSlot();

 private:
  Clock::duration slot_;
  Clock::time_point nextSlot_;
  bool started_ = false;
};
