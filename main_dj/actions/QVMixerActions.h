// The mixer section's actions: equalisers, kills and the filter of each deck and of the
// microphone, channel faders and gains, master, headphone and microphone levels, the
// crossfader with its audio and video knobs and their lock, the headphone cue mix and monitor
// buttons, the switches that only write a setting, and the automatic crossfade to one side.
//
// Threads: the main thread, and the render thread (scripts, controllers, the tick's automatic
// mixing). The mixer values they set are atomics the audio thread reads once per block.
#pragma once

#include "main_dj/engine/QVEngineReads.h"

#include <cstddef>

#include "main_dj/actions/QVActionHandlerRegistry.h"

class QVDrawNode;

// The EQ gain in dB of a knob value: the cut side is three times as steep as the boost side.
float eqKnobToDb(int value);
// The filter effect's dry/wet of a filter knob value (-63 and below are dry).
float cutoffKnobToDryWet(int value);
// The cue mix position once `pressedDeck`'s monitor is switched to `pressedOn`, from the cue
// mix the headphones have now (`cueMix`, which says which decks are heard); when neither would
// be heard, the other deck is.
int cueMixFromMonitorButtons(int pressedDeck, bool pressedOn, int cueMix);
// "-0.1 dB", "0.0 dB", "- oo" (-38 dB and below); `out` holds at least 16 bytes.
void dB_to_char(float db, char* out);

void FDeck_EqLow(int value, int tag, int deck, QVDrawNode* node);
void FDeck_EqMid(int value, int tag, int deck, QVDrawNode* node);
void FDeck_EqHigh(int value, int tag, int deck, QVDrawNode* node);
void FDeck_KillLow(int value, int tag, int deck, QVDrawNode* node);
void FDeck_KillMid(int value, int tag, int deck, QVDrawNode* node);
void FDeck_KillHigh(int value, int tag, int deck, QVDrawNode* node);
void FCrossFader(int value, int tag, int deck, QVDrawNode* node);
void FAutoDjToLeft(int value, int tag, int deck, QVDrawNode* node);
void FAutoDjToRight(int value, int tag, int deck, QVDrawNode* node);

TQVActionHandlerEntry const* mixerActionHandlers(int& count);
