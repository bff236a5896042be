#include "main_dj/QVDeckDisplayAdapter.h"

#include <gtest/gtest.h>

#include "dsp/deck/CSoundSource.h"
#include "tests/support/DeckProbe.h"

namespace {

TEST(QVDeckDisplayAdapterTest, ReadsLoopAndTheSpeedABendReturnsTo) {
  CSoundSource deck(0, QVString());
  QVDeckDisplayAdapter adapter(deck);
  DeckProbe(deck).edit([](TDeckState& s) {
    s.loops.active = 1;
    s.loops.current = {4410, 8819};
    s.transport.targetSpeed = -1.2;
    s.bend.savedSpeed = -1.5;
  });

  adapter.StartUseDisplayData();
  QVDeckDisplayState state = adapter.readDisplayState();
  adapter.StopUseDisplayData();
  EXPECT_TRUE(state.loopActive);
  EXPECT_FALSE(state.loopInPending);
  EXPECT_EQ(state.loopStartFrames, 4410);
  EXPECT_EQ(state.loopEndFrames, 8819);
  EXPECT_DOUBLE_EQ(state.speed, 1.2);  // absolute

  DeckProbe(deck).edit([&](TDeckState& s) { s.bend.upActive = 1; });
  adapter.StartUseDisplayData();
  state = adapter.readDisplayState();
  adapter.StopUseDisplayData();
  EXPECT_DOUBLE_EQ(state.speed, 1.5);
}

}  // namespace
