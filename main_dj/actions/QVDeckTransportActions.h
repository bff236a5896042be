// The deck transport and cue actions: play/pause, CUE, setting and playing cues, reverse,
// brake, search, beat and bar skips, back to the start, the position slider and progress bar,
// and the twelve cue-point buttons of each deck (ten hot cues, cue in, cue out) with their
// clear buttons. Each forwards to the deck, which only records requests for its audio and
// streaming threads; the cue-point buttons also mark the selected cue and start their hold
// timer, and rev/fwd start the stepping search, both carried on by the per-frame tick.
//
// Threads: the main thread (mouse, keys) or the render thread (scripts, controllers).
#pragma once

#include <cstdint>

#include "main_dj/actions/QVActionHandlerRegistry.h"

// Selects cue slot `tag` (0..11) on the deck and marks its button as the selected one; value
// is not used. Also called by the timed display update.
void FDeck_CuePoint(int value, int tag, int deck);

// The frame a press at `thousandths` of the progress bar seeks to on a track of lengthFrames:
// computed in 64 bits, since the product passes 2^31 on any track over 48 s.
int64_t progressSeekFrame(int64_t lengthFrames, int thousandths);

extern TQVActionHandlerEntry const kDeckTransportHandlers[];
extern int const kDeckTransportHandlerCount;
