/*
 * Defines the fixed module settings and links callers to the shared preferences pointer and the
 * video crossfader's value.
 */
#include "main_dj/frame/QVAppGlobals.h"

#include "common/AppFolders.h"
#include "main_dj/frame/QVAppState.h"
#include "main_dj/frame/QVMainFrame.h"

QVPreferences* getPreferencesObject() { return appState().objects.preferences; }

int const cfg_enable_video_opengl = 1;
double const cfg_live_video_fps = 59.94;

void SetVideoFader(double value) { alpha_video_crossfader.store(value); }
