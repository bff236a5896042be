// Work that must run on the main (toolkit) thread although the need arises on the render
// thread, a worker or a controller. Numbered requests come through the main frame's request
// command and end in asyncInMainThreadFunctionCallback; any other work goes through
// runOnMainThread. Both keep each poster's order.
#pragma once

#include <functional>

#include "common/QVString.h"
#include "main_dj/frame/QVAppServices.h"  // runOnMainThread

class QVList;


inline constexpr int kRequestTapTempo = 0;
inline constexpr int kRequestAddDialog = 1;
inline constexpr int kRequestInternal = -1;
// Internal requests, selected by the argument.
inline constexpr int kInternalReopenAudio = 0;
inline constexpr int kInternalRescanDisks = 1;
inline constexpr int kInternalNothing = 2;

// Main thread only.
void asyncInMainThreadFunctionCallback(int request, int argument);

// The database's stored lists go into the browser's lists; none without a browser.
QVList* loadListInBrowserCallback(QVString const& name, int type, int subtype, void* browser);

