// The deck's cue points and the CUE button. Twelve slots per track: the hot cues 1 to 10 in
// slots 0 to 9, the mix-in point in 10 and the mix-out point in 11. The button works on the
// selected slot; in cue mode 2 (the one in use) pressing it on the cue plays a preview for as
// long as it is held, and pressing it elsewhere sends the deck back to the cue.
//
// GUI threads. Moves of a playing deck go through `pendingPosition` and a return to the cue
// through `returnToCue`: the renderer carries both out, so the audio thread alone writes the
// play position of a running track.
#include <cmath>
#include <cstdlib>

#include "dsp/deck/CSoundSource.h"

namespace {
constexpr int kPreviewReturnFrames = 4;  // a release this close to the cue leaves the deck alone
}

bool CSoundSource::acceptsControl() const {
  return !loadRequested.load(std::memory_order_acquire) && closing.load(std::memory_order_relaxed) == 0 &&
         ready.load(std::memory_order_relaxed) != 0;
}

int CSoundSource::selectedCueFrame() const {
  int const slot = selectedCue.load(std::memory_order_relaxed);
  if (length.load(std::memory_order_relaxed) < 1 || slot < 0 || slot >= kCueSlots) return 0;
  return cues[slot].load(std::memory_order_relaxed);
}

int CSoundSource::getCuePos(int slot) {
  if (length.load(std::memory_order_relaxed) < 1) return 0;
  if (slot == -1) slot = selectedCue.load(std::memory_order_relaxed);
  if (slot < 0 || slot >= kCueSlots) return 0;
  return cues[slot].load(std::memory_order_relaxed);
}

void CSoundSource::setCuePos(int frame, int slot) {
  if (slot == -1) slot = selectedCue.load(std::memory_order_relaxed);
  if (slot < 0 || slot >= kCueSlots) return;
  ClearCueBuffersAtPos(cues[slot].load(std::memory_order_relaxed));
  cues[slot].store(frame, std::memory_order_relaxed);
  SetCueBuffersAtPos(frame);
  // A mix point the user placed is his: the automatic cueing leaves it alone from now on.
  if ((slot == kMixInSlot || slot == kMixOutSlot) && currentValid.load(std::memory_order_relaxed)) {
    std::lock_guard<std::mutex> guard(detailsLock);
    (slot == kMixInSlot ? currentSong_Details.cue_in_user : currentSong_Details.cue_out_user) = frame > 0;
  }
}

void CSoundSource::SetCueAtCurrentPos() {
  cueMayBeSet.store(0, std::memory_order_relaxed);
  setCuePos(int(std::floor(position.load(std::memory_order_relaxed))), -1);
}

void CSoundSource::ClearCurrentCue() { setCuePos(0, -1); }

void CSoundSource::SetCurrentCue(int slot) {
  if (slot >= 0 && slot < kCueSlots) selectedCue.store(slot, std::memory_order_relaxed);
}

void CSoundSource::CUEClick() {
  int const mode = cueMode.load(std::memory_order_relaxed);
  if (mode < 1 && length.load(std::memory_order_relaxed) > 0 && selectedCueFrame() != 0) {
    cueHoldCounter.store(0, std::memory_order_relaxed);  // the release decides
    return;
  }
  CUE();
}

void CSoundSource::CUEUnClick() {
  int const mode = cueMode.load(std::memory_order_relaxed);
  if (mode < 1) {
    if (unsigned(cueHoldCounter.load(std::memory_order_relaxed)) <= 2u) CUE();
    cueHoldCounter.store(-1, std::memory_order_relaxed);
  } else if (mode == 2) {
    if (std::abs(selectedCueFrame() - GetCurrentPos()) >= kPreviewReturnFrames &&
        cuePreviewHeld.load(std::memory_order_relaxed) != 0) {
      CUE();
    }
  }
}

void CSoundSource::CUE() {
  int const mode = cueMode.load(std::memory_order_relaxed);
  bool const isPlaying = playing.load(std::memory_order_relaxed) != 0;
  double const here = position.load(std::memory_order_relaxed);
  if (mode <= 0) {
    int const cue = selectedCueFrame();
    if (length.load(std::memory_order_relaxed) > 0 && cue > 0) {
      if (scratching.load(std::memory_order_relaxed) != 0) return;
      if (isPlaying) {
        ExitLoop(1);
        pendingPosition.store(cue, std::memory_order_release);  // jumps there and plays on
        returnToCue.store(0, std::memory_order_relaxed);
      } else if (ready.load(std::memory_order_relaxed) != 0) {
        returnToCue.store(1, std::memory_order_relaxed);
      }
    } else {
      setCuePos(int(std::floor(here)), -1);
    }
    return;
  }
  if (ready.load(std::memory_order_relaxed) == 0) return;
  if (mode == 1) {
    returnToCue.store(1, std::memory_order_relaxed);
    return;
  }
  if (here == double(selectedCueFrame())) {
    if (isPlaying) return;
    PlayPause(-1);
    cuePreviewHeld.store(1, std::memory_order_relaxed);
    return;
  }
  if (!isPlaying && cueMayBeSet.load(std::memory_order_relaxed) != 0) {
    setCuePos(int(std::floor(here)), -1);
    cueMayBeSet.store(0, std::memory_order_relaxed);
    return;
  }
  cueMayBeSet.store(0, std::memory_order_relaxed);
  returnToCue.store(1, std::memory_order_relaxed);
  cuePreviewHeld.store(0, std::memory_order_relaxed);
}

void CSoundSource::CUEplay() {
  if (!acceptsControl()) return;
  if (playing.exchange(1, std::memory_order_relaxed) == 0) PlayStatusChanged(1);
  cueMayBeSet.store(0, std::memory_order_relaxed);
  ExitLoop(1);
  pendingPosition.store(selectedCueFrame(), std::memory_order_release);
  returnToCue.store(0, std::memory_order_relaxed);
}

void CSoundSource::BackToTop() {
  if (!acceptsControl()) return;
  if (playing.exchange(0, std::memory_order_relaxed) != 0) PlayStatusChanged(0);
  jogSearchSum.store(0, std::memory_order_relaxed);
  jogScratchMode.store(0, std::memory_order_relaxed);
  ExitLoop(1);
  pendingPosition.store(0.0, std::memory_order_release);
  returnToCue.store(0, std::memory_order_relaxed);
  cueMayBeSet.store(0, std::memory_order_relaxed);
}

bool CSoundSource::GetCanSetCuePointNow() {
  return cueMode.load(std::memory_order_relaxed) == 2 &&
         (playing.load(std::memory_order_relaxed) == 0 || scratching.load(std::memory_order_relaxed) != 0) &&
         cueMayBeSet.load(std::memory_order_relaxed) != 0;
}

// Audio thread, while a paused deck is scratched. In cue mode 2 the next CUE press may put the
// cue where the scratch stopped; the other modes drag a near cue along with the scratch. That
// store skips the pins, which take a lock the audio thread may not take; no setting selects
// those modes.
void CSoundSource::followCueWhileScratching(double at) {
  if (cueMode.load(std::memory_order_relaxed) == 2) {
    cueMayBeSet.store(1, std::memory_order_relaxed);
    return;
  }
  int const slot = selectedCue.load(std::memory_order_relaxed);
  if (slot < 0 || slot >= kCueSlots) return;
  if (std::fabs(cues[slot].load(std::memory_order_relaxed) - at) < kBlockFrames) {
    cues[slot].store(int(std::floor(at)), std::memory_order_relaxed);
  }
}
