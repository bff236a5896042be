// The decks as one frame of the main window shows them. Each frame reads a deck once: Afis_TIME,
// the first of the tick's routines to look at the deck, takes the copy; the deck indicators, the
// markers, the held searches, the beat displays and the waveform displays drawn after the tick
// read that copy, so the frame shows one state of the deck and takes its control lock once.
//
// Threads: the render thread only. It both takes the copies (in the tick) and reads them (in the
// tick and in the node pass that draws right after it), so nothing here crosses threads; what
// does is the deck's own hand-over, its published state (a seqlock) and its control lock. Tests
// that drive a later routine of the frame alone take the copy first, as Afis_TIME does.
#pragma once

#include "dsp/deck/DeckDisplaySnapshot.h"

// Reads deck 0 or 1 of the audio engine and keeps the copy for the frame; with no engine the
// copy is that of an empty deck.
DeckDisplaySnapshot const& takeDeckFrameSnapshot(int deck);
// The copy of deck 0 or 1 the frame took (an empty deck's for any other number). The reference
// stays valid, refilled by each take, for the life of the process.
DeckDisplaySnapshot const& deckFrameSnapshot(int deck);
