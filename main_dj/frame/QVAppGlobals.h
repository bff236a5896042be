// The application's process-wide objects: made by start-up, taken down by shutdown, read by
// the action handlers, the per-frame tick, the preference change handler and the skin-script
// host. Each pointer is null before start-up made it and after shutdown deleted it; every
// reader tests it, because handlers can be reached before and after (a refused start, a late
// controller message).
//
// Threads: written only by start-up and shutdown on the main thread, before the tick is
// installed and after it is removed. Read from the main and render threads.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/AppFolders.h"
#include "common/QVAtomicPointer.h"
#include "gui_nodes/video/QVVideoCrossfader.h"

class QVAudioEngine;
class QVMainFrame;
class QVNodePlaylist;
class QVPreferences;

// The one main window; null before it exists and after shutdown.
extern QVMainFrame* MainFrame;

// The assembled engine (decks, strips, mixer, output, samplers, pre-listen).
extern QVAudioEngine* theAudioEngine;

// Set on the main thread when a list view gains the keyboard focus, read by the tick on the
// render thread.
extern QVAtomicPointer<QVNodePlaylist> lastFocusedPlaylist;

// The one settings store; null until the preferences system exists.
extern QVPreferences* preferences;
QVPreferences* getPreferencesObject();

// Started with the argument "runFromIDE": the window's title and the preferences say so.
extern bool runFromIDE;

// 0 until the very last step of start-up; the preference change handler reads it.
extern std::atomic<uint8_t> appCompletelyLoaded;

// Module settings other parts read, with their values before any preference applies. Those the
// main thread writes while the render thread (handlers reached by scripts, controllers and the
// tick) reads them are atomics.
extern int const cfg_enable_video_opengl;
extern double const cfg_live_video_fps;
extern std::atomic<int> cfg_enable_video_mixing_window;
extern std::atomic<int> cfg_crossfaders_locked;

// Written by the preference change handler: deck time displays show the remaining time; the
// analysis worker remakes its whole-file analyser before its next file (and clears the flag).
extern std::atomic<int> cfg_elapsed_time_displays_remain;
extern std::atomic<bool> updateBatchAudioDetection;
// Moves the video crossfader (alpha_video_crossfader).
void SetVideoFader(double value);

class QVVideoRecorder;
// Records the video output with the master mix; made at start-up, deleted at shutdown.
extern QVVideoRecorder* videoRecorder;
