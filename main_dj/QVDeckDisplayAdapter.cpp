#include "main_dj/QVDeckDisplayAdapter.h"

#include <cmath>

#include "dsp/deck/CSoundSource.h"

void QVDeckDisplayAdapter::StartUseDisplayData() { deck_.StartUseDisplayData(); }

void QVDeckDisplayAdapter::StopUseDisplayData() { deck_.StopUseDisplayData(); }

QVDeckDisplayState QVDeckDisplayAdapter::readDisplayState() {
  constexpr auto relaxed = std::memory_order_relaxed;
  QVDeckDisplayState state;
  state.positionFrames = deck_.GetCurrentPosSmoothed();
  state.lengthFrames = deck_.GetLength();
  state.cueFrames = deck_.getCuePos(-1);
  // The arrays cannot be replaced while the display lock is held.
  state.envelope = deck_.envelope;
  state.onset = deck_.onset;
  state.peakCount = deck_.displayLength.load(std::memory_order_acquire);
  state.loopActive = deck_.loopActive.load(relaxed) != 0;
  state.loopInPending = deck_.loopInPending.load(relaxed) != 0;
  CSoundSource::TLoopSpan const loop = deck_.currentLoop();
  state.loopStartFrames = loop.start;
  state.loopEndFrames = loop.end;
  // While a pitch bend is held the target speed carries the bend; the display shows the
  // speed the deck returns to.
  bool const bending = deck_.bendDownActive.load(relaxed) != 0 || deck_.bendUpActive.load(relaxed) != 0;
  state.speed = std::fabs(bending ? deck_.bendSavedSpeed.load(relaxed) : deck_.targetSpeed.load(relaxed));
  return state;
}
