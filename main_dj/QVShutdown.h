// The application's shutdown, run by the main frame's close once the render thread has
// released the skin and stopped: every file is saved while the engine still runs (the
// database last, once nothing can change a track), the workers stop, and the engine goes
// with its audio output first. A start that did not complete saves nothing: its stores are
// empty or were never made, and writing them would replace the user's files.
// Main thread, once.
#pragma once

#include <atomic>
#include <cstdint>

class QVMainFrame;

// The library's save at close, begun while the render thread still finishes its last pass (a
// large library takes longer to write than everything else the close does); deinitApp waits
// for it. Nothing is begun for a start that did not complete. The frame learns that the process
// ends with its close.
void beginClosingSaves(QVMainFrame* frame);
void deinitApp(QVMainFrame* frame);
void UninitializeApplication();
