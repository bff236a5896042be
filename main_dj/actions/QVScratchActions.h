// Scratching a deck with the mouse over its waveform display or with the on-screen jog wheel,
// the jog wheel's scratch mode, the live-input switches, and the "scratch" worker's tick.
//
// The waveform display's handlers take the pointer from the event the node manager routed
// (window pixels times the window ratio, in skin pixels): a global pointer query is not
// reliable under every display server, and only the distance from the press matters.
//
// Threads: mouse handlers on the main thread, the worker on its own thread; both reach the
// deck by posting requests to its queue (the worker's tick is a kScratchTick request), which
// the audio thread takes at the start of a block.
#pragma once

#include "main_dj/actions/QVActionHandlerRegistry.h"

// The "scratch" worker's period function: ticks both decks' scratch state; always true.
bool scratch_thread_function(void* argument);

extern TQVActionHandlerEntry const kScratchHandlers[];
extern int const kScratchHandlerCount;
