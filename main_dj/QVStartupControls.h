// The start values start-up gives a few controls and tables before and after binding, and the
// first run's overlays: steps of the start-up sequence that act on the skin's nodes.
//
// Main thread, during start-up.
#pragma once

#include "common/QVString.h"

// Every cue-point and loop hold timer to -1 and every keyboard and MIDI shortcut to none.
void resetHoldTimersAndShortcutTables();
// The cue/program mix knob at 63; its value handler applies it to the mixer.
void setCuePflMixStart();
// Each deck's dry/wet and two parameter knobs of the ten built-in effects show what the deck's
// channel strip holds (knob = 1000 x the strip's value, rounded), without notification, so
// the first touch of a knob moves on from where the effect is.
void setDeckEffectKnobsFromStrips();
// Both decks' jog wheels at angle 0 for 33 rpm and their live-play lights off.
void resetDeckWheelsAndPlayIndicators();
// Both decks' monitor buttons off, their handlers told.
void switchDeckMonitorsOff();
// The overlays file of the first run into the user's overlay list, shown on the video output.
bool loadSimpleOverlays(QVString const& file, QVString const& folder);
