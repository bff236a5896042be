// The pitch, key and sync actions of a deck: the pitch slider and its text, the reset button
// with its optional slow return, the bend buttons, the key-shift knob with its stepper and
// label, tempo match and sync, the key lock switch and the elapsed/remaining switch. Pitch is
// in hundredths of a percent and the slider carries it negated (towards the slider's positive
// end the deck slows); the key shift is in cents and the knob counts quarter semitones.
//
// Threads: the main thread (mouse, keys) or the render thread (scripts, controllers, the
// tick's slow reset and automatic mixing). The deck calls only set request fields. The one
// modal message (the key-shift warning) is always shown on the main thread.
#pragma once

#include <atomic>
#include <string>

#include "main_dj/actions/QVActionHandlerRegistry.h"

// Resets the deck's pitch: starts a slow return when "UseSlowPitchReset" asks for one and
// none runs, else sets 0 at once; either way a bend in progress is forgotten.
void FDeck_ResetPitch(int deck);
// Tempo match, and match with play and beat-phase alignment, of `deck` to `other`; nothing
// when they are the same or either is not deck 0 or 1.
void FDeck_Match(int deck, int other);
void FDeck_Sync(int deck, int other);
// Bend buttons; deck -1 handles both decks.
void FDeck_BendDown_Click(int deck);
void FDeck_BendDown_UnClick(int deck);
void FDeck_BendUp_Click(int deck);
void FDeck_BendUp_UnClick(int deck);
// The application's own return of the key shift to 0 (a new track): the knob, the deck and
// the label, without the warning a user's touch of the knob may raise.
void resetKeyShift(int deck);
// Writes the key label of the deck from its key shift and current key.
void UpdatePitchKeyLabel(int deck);
// Switches the deck's key lock, its live input's copy and the button (preference handler).
void setKeyLock(int deck, int on);

// Where the deck's pitch puts its slider (the pitch negated; a bend in progress left out, as the
// slider does not follow one); 0 without the deck.
int deckPitchSliderPosition(int deck);
// The deck's key-shift knob value as its handler last took it (quarter semitones); 0 for a
// deck outside 0..3.
int deckKeyKnobPosition(int deck);
// The remembered knob values at 0, as a newly bound skin's knobs stand.
void resetKeyKnobs();

// The pitch slider's text for slider value v (the pitch negated): "2.50%" for -250.
std::string pitchSliderText(int sliderValue, bool withPercent);
// Cents of key shift for a knob value by the "KeyStepperSemitone" setting (0: none stored).
int keyShiftCents(int knobValue, int stepperSetting);
// The key label for a shift in cents and a key name ("" or " " for none).
std::string pitchKeyLabelText(int cents, char const* keyName);

extern TQVActionHandlerEntry const kPitchKeyHandlers[];
extern int const kPitchKeyHandlerCount;
