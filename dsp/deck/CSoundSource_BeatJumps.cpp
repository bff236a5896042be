// Jumps by a beat or a bar (four beats), wrapping inside a playing loop.
//
// Requests from GUI threads. A jump is taken as an offset (`pendingJumpFrames`) that the
// renderer adds to the play position in the same callback, without a seek announcement, so
// jumps in quick succession add up.
#include <cmath>

#include "dsp/deck/CSoundSource.h"

void CSoundSource::SkipBeatPrev() { request(TDeckRequest::of(TDeckRequest::kJumpBeats, 1, 0)); }

void CSoundSource::SkipBeatNext() { request(TDeckRequest::of(TDeckRequest::kJumpBeats, 1, 1)); }

void CSoundSource::SkipBarPrev() { request(TDeckRequest::of(TDeckRequest::kJumpBeats, 4, 0)); }

void CSoundSource::SkipBarNext() { request(TDeckRequest::of(TDeckRequest::kJumpBeats, 4, 1)); }

void CSoundSource::jumpOneBeat(TDeckState& s, bool live, bool forward) {
  if (!canLoop(s) || s.loops.inPending != 0 || s.transport.scratching != 0) return;
  int const beat = takeBeatFrames(s, live);
  // A reversed deck jumps the other way.
  if (s.transport.desiredSpeed < 0) forward = !forward;
  double const offset = s.transport.pendingJumpFrames;
  double const from = s.transport.position + offset;
  bool const inLoop = s.loops.active != 0;
  TDeckLoopSpan const loop = s.loops.current;
  int const start = loop.start;
  int const end = loop.end;
  // A loop of a beat or less has nowhere to jump to.
  if (inLoop && loop.frames() <= beat) return;
  double to = forward ? from + beat : from - beat;
  if (inLoop) {
    if (!forward && to < start) to = end - (start - to);
    if (forward && to > end) to = to - end + start;
  } else if (to < 0 || to >= s.track.frames) {
    return;
  }
  s.transport.pendingJumpFrames += to - from;
}
