// The application's fixed module settings and the few helpers around its state; the state
// itself (the process-wide objects start-up makes, the folders, the modes) is QVAppState,
// included here for the many units that reach the objects through this header.
#pragma once

#include "common/AppFolders.h"
#include "common/QVAtomicPointer.h"
#include "gui_nodes/video/QVVideoCrossfader.h"
#include "main_dj/frame/QVAppState.h"

// The one settings store, null until the preferences system exists: for the layers below,
// which reach it through a registered callback.
QVPreferences* getPreferencesObject();

// Module settings with no preference behind them.
extern int const cfg_enable_video_opengl;
extern double const cfg_live_video_fps;

// Moves the video crossfader (alpha_video_crossfader).
void SetVideoFader(double value);
