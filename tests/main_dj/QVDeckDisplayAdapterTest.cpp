#include "main_dj/QVDeckDisplayAdapter.h"

#include <gtest/gtest.h>

#include "dsp/deck/CSoundSource.h"

namespace {

TEST(QVDeckDisplayAdapterTest, ReadsLoopAndTheSpeedABendReturnsTo) {
  CSoundSource deck(0, QVString());
  QVDeckDisplayAdapter adapter(deck);
  deck.loopActive.store(1);
  deck.activeLoop.store(CSoundSource::packLoop(4410, 8819));
  deck.targetSpeed.store(-1.2);
  deck.bendSavedSpeed.store(-1.5);

  adapter.StartUseDisplayData();
  QVDeckDisplayState state = adapter.readDisplayState();
  adapter.StopUseDisplayData();
  EXPECT_TRUE(state.loopActive);
  EXPECT_FALSE(state.loopInPending);
  EXPECT_EQ(state.loopStartFrames, 4410);
  EXPECT_EQ(state.loopEndFrames, 8819);
  EXPECT_DOUBLE_EQ(state.speed, 1.2);  // absolute

  deck.bendUpActive.store(1);
  adapter.StartUseDisplayData();
  state = adapter.readDisplayState();
  adapter.StopUseDisplayData();
  EXPECT_DOUBLE_EQ(state.speed, 1.5);
}

}  // namespace
