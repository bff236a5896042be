// The loop actions of a deck: loop in/out, out, reloop, halving and doubling, moving the loop
// by its length, the ten fixed-length loop buttons (1/16 beat to 32 beats, the tag is the
// length in 64ths of a beat) with a momentary loop on the right button, the five saved loop
// slots with hold-to-clear, and the slip-mode switch. The loop logic is the deck's; these
// choose the deck call and keep the fixed-length buttons' lights in step with the deck.
//
// Threads: the main thread (mouse, keys) or the render thread (scripts, controllers); the
// slot hold timers are shared with the tick, which clears a slot held for three slow steps.
#pragma once

#include "main_dj/actions/QVActionHandlerRegistry.h"

// Lights the fixed-length button whose length equals the deck's active loop, all others off
// (all off for no loop or a length none of them has). Also the timed display update's.
void UpdateLoopButtonsState(int deck);

extern TQVActionHandlerEntry const kLoopHandlers[];
extern int const kLoopHandlerCount;
