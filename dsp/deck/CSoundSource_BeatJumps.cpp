// Jumps by a beat or a bar (four beats), wrapping inside a playing loop.
//
// GUI threads. A jump is posted as an offset (`pendingJumpFrames`) that the renderer adds to
// the play position at its next callback, without a seek announcement: the audio thread
// stays the only writer of the position, and jumps in quick succession add up instead of
// overwriting each other.
#include <cmath>

#include "dsp/deck/CSoundSource.h"

void CSoundSource::jumpOneBeat(bool forward) {
  if (!canLoop() || loopInPending.load(std::memory_order_relaxed) != 0 || scratching.load(std::memory_order_relaxed) != 0) {
    return;
  }
  int const beat = int(lrintf(GetCurrentBeatSize()));
  beatSizeCache.store(beat, std::memory_order_relaxed);
  // A reversed deck jumps the other way.
  if (desiredSpeed.load(std::memory_order_relaxed) < 0) forward = !forward;
  double const offset = pendingJumpFrames.load(std::memory_order_relaxed);
  double const from = position.load(std::memory_order_relaxed) + offset;
  bool const inLoop = loopActive.load(std::memory_order_relaxed) != 0;
  TLoopSpan const loop = currentLoop();
  int const start = loop.start;
  int const end = loop.end;
  // A loop of a beat or less has nowhere to jump to.
  if (inLoop && loop.frames() <= beat) return;
  double to = forward ? from + beat : from - beat;
  if (inLoop) {
    if (!forward && to < start) to = end - (start - to);
    if (forward && to > end) to = to - end + start;
  } else if (to < 0 || to >= length.load(std::memory_order_relaxed)) {
    return;
  }
  pendingJumpFrames.fetch_add(to - from, std::memory_order_acq_rel);
}

void CSoundSource::SkipBeatPrev() { jumpOneBeat(false); }

void CSoundSource::SkipBeatNext() { jumpOneBeat(true); }

void CSoundSource::SkipBarPrev() {
  for (int i = 0; i < 4; ++i) jumpOneBeat(false);
}

void CSoundSource::SkipBarNext() {
  for (int i = 0; i < 4; ++i) jumpOneBeat(true);
}
