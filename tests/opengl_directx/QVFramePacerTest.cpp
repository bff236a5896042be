#include "opengl_directx/QVFramePacer.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

double secondsSince(QVFramePacer::Clock::time_point start) {
  return std::chrono::duration<double>(QVFramePacer::Clock::now() - start).count();
}

// The video pass of a hidden window draws nothing: its slot goes to the skin pass after it
// instead of being slept out, but only one slot at a time, so a loop with nothing at all to
// draw still sleeps a slot per pass. One pass a second makes the slots long enough to tell
// apart on a loaded machine.
TEST(QVFramePacerTest, AnEmptyPassLendsItsSlotOnceInARow) {
  QVFramePacer pacer(1);
  pacer.waitForNextSlot();  // starts the slot grid
  auto const lent = QVFramePacer::Clock::now();
  pacer.passDrewNothing();
  EXPECT_LT(secondsSince(lent), 0.5) << "the empty pass after a drawn one waits for nothing";
  auto const second = QVFramePacer::Clock::now();
  pacer.passDrewNothing();
  EXPECT_GE(secondsSince(second), 1.9) << "a second empty pass waits out its own slot and the lent one";
  auto const third = QVFramePacer::Clock::now();
  pacer.passDrewNothing();
  EXPECT_LT(secondsSince(third), 0.5) << "after a wait, an empty pass may lend again";
}

TEST(QVFramePacerTest, AnEmptyFirstPassWaits) {
  QVFramePacer pacer(2);
  auto const start = QVFramePacer::Clock::now();
  pacer.passDrewNothing();
  pacer.passDrewNothing();
  EXPECT_GE(secondsSince(start), 0.45) << "nothing drawn yet: no slot to lend";
}

}  // namespace
