// One deck as one frame of the displays sees it, read at once (CSoundSource::displaySnapshot):
// every value comes from the same state the audio thread published, with the requests it has
// not taken yet applied on top, so a frame never shows the position of one callback beside
// the loop or play state of another. Plain values: the reader keeps a copy for its frame.
//
// Units: frames of the 44100 Hz track; tempo in BPM.
#pragma once

#include <cstdint>

#include "dsp/deck/DeckState.h"

struct DeckDisplaySnapshot {
  TDeckState state;              // as CSoundSource::state() gives it
  uint64_t takenSeq = 0;         // the last request the published state had taken: its version
  int lengthFrames = 0;          // as GetLength: the length once the last load request ended
  int positionFrames = 0;        // as GetCurrentPos: the play head of the published callback
  int smoothedPositionFrames = 0;  // as GetCurrentPosSmoothed, extrapolated when it was read
  float bpm = 0.0f;              // as GetCurrentBPM: the tempo of the block under the play head

  bool playing() const { return state.transport.playing != 0; }
  int selectedCue() const { return state.cues.selected; }
};
