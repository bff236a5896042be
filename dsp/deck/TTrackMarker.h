// One mark on a deck's track for the waveform display and the track slider: a cue, the
// selected cue, or a start or end of the active or a saved loop. The deck fills the label,
// position and kind; the per-frame tick colours the marks before the slider copies them, and
// the pen width is the slider's to choose.
#pragma once

#include "common/QVString.h"

struct TTrackMarker {
  enum Kind : int {
    kHotCue = 4,
    kSelectedHotCue = 8,
    kSavedLoopStart = 16,
    kSavedLoopEnd = 32,
    kActiveLoopStart = 64,
    kActiveLoopEnd = 128,
  };

  QVString label;                          // "%d" for cues and saved loops, ">" for the active loop
  float colour[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // red, green, blue, alpha
  float position = 0.0f;                   // frame / track length, 0 to 1
  int penWidth = 1;
  int kind = 0;
};
