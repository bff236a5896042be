#include "opengl_directx/QVFramePacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace {

using Clock = QVFramePacer::Clock;
using std::chrono::milliseconds;

// A clock that moves only when the pacer sleeps or a pass works: every wait is seen exactly,
// however loaded the machine.
class TestTimeline : public QVFramePacer::Timeline {
 public:
  Clock::time_point now() override { return now_; }
  void sleepUntil(Clock::time_point when) override { now_ = std::max(now_, when); }
  // A pass's own work.
  void work(milliseconds length) { now_ += length; }
  // Time since the pacer first looked.
  milliseconds elapsed() const { return std::chrono::duration_cast<milliseconds>(now_ - start_); }

 private:
  Clock::time_point const start_ = Clock::time_point() + std::chrono::hours(1);
  Clock::time_point now_ = start_;
};

// The video pass of a hidden window draws nothing: its slot goes to the skin pass after it
// instead of being slept out, but only one slot at a time, so a loop with nothing at all to
// draw still sleeps a slot per pass.
TEST(QVFramePacerTest, AnEmptyPassLendsItsSlotOnceInARow) {
  TestTimeline time;
  QVFramePacer pacer(1, &time);
  pacer.waitForNextSlot();  // starts the slot grid
  EXPECT_EQ(time.elapsed(), milliseconds(1000));
  pacer.passDrewNothing();
  EXPECT_EQ(time.elapsed(), milliseconds(1000)) << "the empty pass after a drawn one waits for nothing";
  pacer.passDrewNothing();
  EXPECT_EQ(time.elapsed(), milliseconds(3000)) << "a second empty pass waits out its own slot and the lent one";
  pacer.passDrewNothing();
  EXPECT_EQ(time.elapsed(), milliseconds(3000)) << "after a wait, an empty pass may lend again";
}

TEST(QVFramePacerTest, AnEmptyFirstPassWaits) {
  TestTimeline time;
  QVFramePacer pacer(2, &time);
  pacer.passDrewNothing();
  EXPECT_EQ(time.elapsed(), milliseconds(500)) << "nothing drawn yet: no slot to lend";
  pacer.passDrewNothing();
  EXPECT_EQ(time.elapsed(), milliseconds(500)) << "the first pass waited: the second may lend";
}

// A pass's work counts within its slot, so the loop keeps its rate; a pass that overran its
// slot starts a new grid rather than bursting through the slots it missed.
TEST(QVFramePacerTest, WorkFitsTheSlotAndAnOverrunStartsANewGrid) {
  TestTimeline time;
  QVFramePacer pacer(10, &time);
  pacer.waitForNextSlot();
  EXPECT_EQ(time.elapsed(), milliseconds(100));
  time.work(milliseconds(30));
  pacer.waitForNextSlot();
  EXPECT_EQ(time.elapsed(), milliseconds(200)) << "the slot holds the pass's work";
  time.work(milliseconds(350));
  pacer.waitForNextSlot();
  EXPECT_EQ(time.elapsed(), milliseconds(550)) << "an overrun pass does not wait";
  pacer.waitForNextSlot();
  EXPECT_EQ(time.elapsed(), milliseconds(650)) << "the next pass waits a whole slot: no burst";
  pacer.waitForNextSlot();
  EXPECT_EQ(time.elapsed(), milliseconds(750));
}

}  // namespace
