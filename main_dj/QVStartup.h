// The application's start-up: everything between the moment the main window exists and the
// moment the per-frame tick may run, in a fixed order (the render thread already draws while
// it runs; the preferences replay opens the audio device and loads the skin; the library,
// shortcuts and columns load once the skin's nodes exist; the tick is installed last).
// Main thread only, once per process.
#pragma once

#include <ctime>
#include <string>

#include "common/QVAtomicPointer.h"
#include "common/QVString.h"

class QVMainFrame;
class QVNodePlaylist;
class QVThread;
class QVVideoWindowControl;
class wxWindow;

// The smallest display the skins are made for.
inline constexpr int kMinimumDisplayWidth = 900;
inline constexpr int kMinimumDisplayHeight = 600;
// The text shown when the display is smaller.
inline constexpr int kTextScreenResolutionLow = 40;

// Remembers the video window's place across runs; start-up loads it, shutdown saves it.

// True when a display of this size is large enough.
bool displayIsLargeEnough(int width, int height);

// Starts building the audio engine on a thread of its own (main thread, once the main window
// exists): InitializeApplication takes it when the settings replay needs it.
void beginAudioEngineBuild(void* mainWindow);

// The main frame's start-up callback. False when the start was refused (display too small):
// the frame has then been closed with force and the shutdown has run.
bool initApp(QVMainFrame* frame);
// False only for a refused start.
bool InitializeApplication();
