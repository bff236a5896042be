#include "main_dj/frame/QVDeckDisplayAdapter.h"

#include <cmath>

#include "dsp/deck/CSoundSource.h"
#include "dsp/deck/DeckDisplaySnapshot.h"

void QVDeckDisplayAdapter::StartUseDisplayData() { held_ = deck_.displayArrays(); }

void QVDeckDisplayAdapter::StopUseDisplayData() { held_.reset(); }

QVDeckDisplayState QVDeckDisplayAdapter::readDisplayState() {
  QVDeckDisplayState state;
  state.positionFrames = frame_.smoothedPositionFrames;
  state.lengthFrames = frame_.lengthFrames;
  TDeckState const& deck = frame_.state;
  state.cueFrames = deck.cueFrame(-1);
  // The arrays held since StartUseDisplayData stay as they are until StopUseDisplayData.
  if (held_) {
    state.envelope = held_->envelope.get();
    state.onset = held_->onset.get();
    state.peakCount = held_->count;
  }
  state.loopActive = deck.loops.active != 0;
  state.loopInPending = deck.loops.inPending != 0;
  state.loopStartFrames = deck.loops.current.start;
  state.loopEndFrames = deck.loops.current.end;
  // While a pitch bend is held the target speed carries the bend; the display shows the
  // speed the deck returns to.
  bool const bending = deck.bend.downActive != 0 || deck.bend.upActive != 0;
  state.speed = std::fabs(bending ? deck.bend.savedSpeed : deck.transport.targetSpeed);
  return state;
}
