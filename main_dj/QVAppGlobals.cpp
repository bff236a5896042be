#include "main_dj/QVAppGlobals.h"

#include "common/AppFolders.h"
#include "controllers/QVControllerHost.h"
#include "main_dj/QVAppState.h"
#include "main_dj/QVListActions.h"
#include "main_dj/QVMainFrame.h"

QVPreferences* getPreferencesObject() { return appState().objects.preferences; }

int const cfg_enable_video_opengl = 1;
double const cfg_live_video_fps = 59.94;

void SetVideoFader(double value) { alpha_video_crossfader.store(value); }

namespace {

// The controllers sit below the application and reach it only through this registration, made
// before main so that every program holding the application's globals (tests too) has it.
[[maybe_unused]] bool const controllerHostRegistered = (registerControllerHost({
    .nodeManager = []() -> QVNodeManager* { return appState().objects.mainFrame != nullptr ? &appState().objects.mainFrame->nodeManager() : nullptr; },
    .frameEnabled = [] { return appState().objects.mainFrame != nullptr && appState().objects.mainFrame->IsEnabled(); },
    .preferences = [] { return appState().objects.preferences; },
    .stopSearch = [] { FSearchStop(); },
}), true);

}  // namespace
