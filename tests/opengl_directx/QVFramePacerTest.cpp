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
  // The grid starts inside the first call, so no slot ends before start plus its count of
  // slots; timing a wait from the moment the previous call returned would count the time a
  // loaded machine took to run this thread again as the pacer's.
  auto const start = QVFramePacer::Clock::now();
  pacer.waitForNextSlot();  // starts the slot grid
  auto const lent = QVFramePacer::Clock::now();
  pacer.passDrewNothing();
  EXPECT_LT(secondsSince(lent), 0.5) << "the empty pass after a drawn one waits for nothing";
  pacer.passDrewNothing();
  EXPECT_GE(secondsSince(start), 3.0) << "a second empty pass waits out its own slot and the lent one";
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
