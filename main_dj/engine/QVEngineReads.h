// What the engine says a DJ hears and sets, for handlers and the notification poll that must
// not read it back from a skin control (which may stand anywhere a skin put it).
#pragma once

struct TDeckState;

// The cue mix below which only deck A is in the headphones, and from which only deck B is.
constexpr int kCueMixOnlyDeckABelow = 30;
constexpr int kCueMixOnlyDeckBFrom = 98;

// Whether the headphones hear the deck, by the mixer's cue mix (what its monitor button shows).
bool deckIsMonitored(int deck);
// The crossfader's position as the mixer has it; where the knob starts before the engine exists.
int crossfaderPosition();
// The pitch slider's position for a deck in this state, a bend in progress left out.
int pitchSliderPositionOf(TDeckState const& state);
