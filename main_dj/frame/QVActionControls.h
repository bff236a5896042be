// Small lookups the effect, sampler and recording actions share: a skin control by action
// name and deck, cast to the kind the action expects, and the few things they do to one.
// Each is null or does nothing when the skin has no such control. Same threads as the skin
// node handlers.
#pragma once

#include <functional>
#include <string>

#include "common/QVString.h"

class QVNodeButton;
class QVNodeDropDown;
class QVNodeSliderKnob;

QVNodeButton* actionButton(std::string const& action, int deck = 0);
QVNodeSliderKnob* actionKnob(std::string const& action, int deck = 0);
QVNodeDropDown* actionDropDown(std::string const& action, int deck = 0);

// A text, button or drop-down caption.
void setActionText(std::string const& action, int deck, QVString const& text);
QVString actionText(std::string const& action, int deck);
void setActionSwitched(std::string const& action, int deck, bool on, bool notify);
// The knob's position, 0 without the knob.
int actionKnobPos(std::string const& action, int deck);
void setActionKnobPos(std::string const& action, int deck, int value, bool notify);

// Dialogs open only on the main thread: called elsewhere (a script on the render thread), this
// posts `again` there and answers true; on the main thread it answers false.
bool deferredToMainThread(std::function<void()> again);
