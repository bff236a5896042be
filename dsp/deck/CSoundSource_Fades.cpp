// The renderer's short crossfades (audio thread only): a move of the read position is heard
// as a 64-frame crossover from the read the move left, which goes on as if nothing had
// happened, to the new one; play that starts from a pause rises from the frame last heard
// over the same window. A move made between callbacks (a cue, a beat jump, a sync nudge from
// the mixer's preparation pass, a seek) shows as a position other than the one this renderer
// stored; a loop wrap is reported from inside the frame loop.
//
// On material that repeats exactly at the jump's distance (a loop of whole periods) both
// reads are the same, so the crossover changes nothing and the wrap stays seamless.
#include "dsp/deck/CSoundSource.h"

void CSoundSource::beginRenderFades(TDeckState const& s, double at) {
  TDeckRender& fades = render_;
  if (!fades.rolling) {
    // From a pause, a gap or a track end: rise from whatever was heard last.
    fades.fromLeft = s.transport.lastLeft;
    fades.fromRight = s.transport.lastRight;
    fades.riseFrames = 1;
    fades.jumpFrames = 0;
    return;
  }
  if (at != fades.renderedAt) startJumpFade(fades.renderedAt);
}

void CSoundSource::startJumpFade(double headBeforeFrame) {
  TDeckRender& fades = render_;
  fades.oldHead = headBeforeFrame;
  fades.jumpFrames = 1;
}

void CSoundSource::crossJumpFade(ReadMode mode, int len, double step, float& left, float& right) {
  TDeckRender& fades = render_;
  if (fades.jumpFrames == 0) return;
  fades.oldHead += step;
  if (fades.jumpFrames >= kJumpFadeFrames) {
    fades.jumpFrames = 0;
    return;
  }
  float oldLeft = 0.0f;
  float oldRight = 0.0f;
  readAt(fades.oldHead, len, mode, oldLeft, oldRight);
  float const w = float(fades.jumpFrames) / float(kJumpFadeFrames);
  left = oldLeft + (left - oldLeft) * w;
  right = oldRight + (right - oldRight) * w;
  ++fades.jumpFrames;
}

void CSoundSource::riseFromPause(float& left, float& right) {
  TDeckRender& fades = render_;
  if (fades.riseFrames == 0) return;
  if (fades.riseFrames >= kJumpFadeFrames) {
    fades.riseFrames = 0;
    return;
  }
  float const w = float(fades.riseFrames) / float(kJumpFadeFrames);
  left = fades.fromLeft + (left - fades.fromLeft) * w;
  right = fades.fromRight + (right - fades.fromRight) * w;
  ++fades.riseFrames;
}

void CSoundSource::endRenderFades(double at, bool rolling) {
  TDeckRender& fades = render_;
  fades.renderedAt = at;
  fades.rolling = rolling;
  if (!rolling) fades.jumpFrames = fades.riseFrames = 0;
}
