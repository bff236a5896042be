// Reading and writing the skin's controls by action from the action handlers: knob positions,
// switch states and value texts. Every call does nothing (or answers the fallback) when the
// skin has no such control, so handlers reached before the skin exists or from a skin without
// the control stay harmless.
//
// Threads: the main thread, and the render thread for handlers that scripts, controllers and
// the tick reach; the nodes take their values as a control's own input would.
#pragma once

#include "common/QVString.h"

namespace controlwrites {

// The external position of the knob or slider, or `fallback` without one.
int knobPosition(int action, int deck, int fallback);
// Sets the knob; `notify` runs its change handler as a user move would.
void setKnobPosition(int action, int deck, int value, bool notify);
bool isSwitchedOn(int action, int deck);
// Switch buttons only; never runs their handlers.
void setSwitchedQuietly(int action, int deck, bool on);
// Switches the button and runs its press handlers with the new state.
void setSwitchedNotifying(int action, int deck, bool on);
void setText(int action, int deck, QVString const& text);
void setText(int action, int deck, char const* utf8);

}  // namespace controlwrites
