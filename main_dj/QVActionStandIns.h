// Stand-ins for functions other parts of the application provide, so that binding, the
// per-frame tick and the display updates build and run before those parts are in place. Each
// keeps the name and signature of the real function and does the least that keeps the
// callers' contracts: nothing, or an answer that makes the caller skip its step.
#pragma once

#include "main_dj/QVVideoEffectNames.h"

class QVDrawNode;
class QVNodePlaylist;

// The render layer's video effect and transition registry. The drop-downs list the names
// through these; the effect choice is stored until the registry replaces it.

// MIDI and controllers: the MIDI queue's drain and the controllers' periodic tick.

// Start-up: the first run's content and the main-thread requests (1 opens the add dialog).

// Skin selection: a skin change asked for by name (main thread).

// The list view that last had the keyboard focus (kept by the list views' focus handler).

// The preference switch that swaps a deck's elapsed and remaining times.

