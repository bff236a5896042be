// Services the application core's handlers, per-frame and start-up code share: handing work to
// the main thread (through the main frame when there is one, else the toolkit), reading an
// on/off preference, and a path as the loaders take it. Any thread.
#pragma once

#include <functional>
#include <string>

#include "common/QVString.h"

// Any thread: runs `fn` on the main thread later, through the main frame while there is one,
// else through the application. Never runs it at once, even on the main thread.
void runOnMainThread(std::function<void()> fn);

// A path as the UTF-8 bytes the C-string loaders take (at most 4096); "" when it does not fit.
std::string utf8Path(QVString const& path);

// Shows the preferences dialog (the "cfg" buttons); the preferences system gives the way once
// the settings store exists, and until then nothing opens. Main thread.
void setPreferencesOpener(void (*open)());
void openPreferences();

// True when the preference exists as an integer other than 0; false without a store.
bool preferenceIsOn(char const* name);
