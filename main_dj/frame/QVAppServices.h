// Two services the application core's per-frame and start-up code share: handing work to the
// main thread (through the main frame when there is one, else the toolkit), and reading an
// on/off preference. Any thread.
#pragma once

#include <functional>

#include "main_dj/QVMainThreadRequests.h"  // runOnMainThread

// True when the preference exists as an integer other than 0; false without a store.
bool preferenceIsOn(char const* name);
