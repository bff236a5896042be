// Stand-ins for the pieces start-up, shutdown and the main-thread requests call into that are
// built elsewhere: the start values of a few controls and the action handlers of the deck,
// and a few action handlers. Each keeps the name and signature the real one has, so that the real
// one replaces it by deleting this file. Until then each does the least the application needs
// to start, draw and close: the preferences stand-in builds the settings store, opens the
// audio device on the engine and loads the default skin.
//
// Main thread, except updatingGUICallback (render thread) and the two worker functions.
#pragma once

#include "main_dj/QVStartupControls.h"

#include "main_dj/QVAppBrowser.h"

#include "common/QVString.h"

class QVDrawNode;
class QVList;
class wxWindow;

// Binding of actions to skin nodes, and the start values of controls that binding gives.
void setDeckEffectKnobsFromStrips();
// Detaches the decks from their waveform displays before the decks go.
void detachDeckDisplays();
// Hold timers of the cue-point and loop buttons, and the keyboard and MIDI shortcut tables.



// Action handlers and workers of other areas.
