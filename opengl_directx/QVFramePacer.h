// QVFramePacer: the render loop's limiter. Swap interval 1 paces the loop where vertical blank
// is honoured; where it is not (Xvfb, software drivers, vblank_mode=0) swaps return at once,
// and the limiter sleeps out the rest of each pass's slot so that the loop stays at or below
// kMaxPassesPerSecond. A pass that overran starts a new slot grid rather than bursting to catch
// up. A pass that drew nothing (the video pass of a hidden video window) hands its slot to the
// next pass instead of sleeping it out, so the skin pass beside it keeps half the rate; only
// one slot is lent at a time, so a loop with nothing at all to draw still sleeps.
// Render thread only.
#pragma once

#include <chrono>

class QVFramePacer {
 public:
  static constexpr int kMaxPassesPerSecond = 60;
  using Clock = std::chrono::steady_clock;

  // Where the pacer reads the time and sleeps: the steady clock by default; a test gives a
  // clock of its own and so sees each wait exactly.
  class Timeline {
   public:
    virtual ~Timeline() = default;
    virtual Clock::time_point now() = 0;
    virtual void sleepUntil(Clock::time_point when) = 0;
  };

  // `timeline` (not owned) must outlive the pacer; null for the steady clock.
  explicit QVFramePacer(int maxPassesPerSecond = kMaxPassesPerSecond, Timeline* timeline = nullptr);

  // Called once at the end of every pass: returns when the pass's slot is over.
  void waitForNextSlot();
  // Called instead at the end of a pass that drew nothing: returns at once when the previous
  // pass did draw, else waits as waitForNextSlot does.
  void passDrewNothing();

 private:
  Timeline& timeline_;
  Clock::duration slot_;
  Clock::time_point nextSlot_;
  bool started_ = false;
  bool slotLent_ = false;
};
