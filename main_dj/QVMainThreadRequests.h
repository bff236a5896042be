// Work that must run on the main (toolkit) thread although the need arises on the render
// thread, a worker or a controller. Numbered requests come through the main frame's request
// command and end in asyncInMainThreadFunctionCallback; any other work goes through
// runOnMainThread. Both keep each poster's order.
#pragma once

#include <functional>

#include "common/QVString.h"

class QVList;

// Tap tempo on the main thread: a value from kTapThreshold up taps the open tempo dialog, any
// other press goes to the deck's tempo edit button. The requester hands the value and the deck
// over inside the posted call; request 0 repeats the last tap the main thread saw.
void deckTapTempo(int value, int deck);

inline constexpr int kRequestTapTempo = 0;
inline constexpr int kRequestAddDialog = 1;
inline constexpr int kRequestInternal = -1;
// Internal requests, selected by the argument.
inline constexpr int kInternalReopenAudio = 0;
inline constexpr int kInternalRescanDisks = 1;
inline constexpr int kInternalNothing = 2;
// The tap-tempo value from which a press counts as a tap.
inline constexpr int kTapThreshold = 64;
// The per-deck tempo edit button.
inline constexpr int kEditBpmAction = 82;

// Main thread only.
void asyncInMainThreadFunctionCallback(int request, int argument);

// The database's stored lists go into the browser's lists; none without a browser.
QVList* loadListInBrowserCallback(QVString const& name, int type, int subtype, void* browser);

// Any thread: runs `fn` on the main thread later, through the main frame while there is one,
// else through the application. Never runs it at once, even on the main thread.
void runOnMainThread(std::function<void()> fn);
