// Where the renderer and the small position moves meet the cue and loop concern. These
// bodies describe a deck without loops or cue editing: no loop ever governs the position, a
// scratched paused deck leaves its cue alone, and a move is never folded into a loop. The cue
// and loop concern owns the loop fields and replaces these bodies with its own.
#include "dsp/deck/CSoundSource.h"

bool CSoundSource::renderLoopFrame(double& at) {
  (void)at;
  return false;
}

void CSoundSource::followCueWhileScratching(double at) { (void)at; }

bool CSoundSource::moveWithinLoop(float delta) {
  (void)delta;
  return false;
}
