#include "main_dj/frame/QVAppGlobals.h"

#include "common/AppFolders.h"
#include "main_dj/frame/QVMainFrame.h"

QVMainFrame* MainFrame = nullptr;
QVAudioEngine* theAudioEngine = nullptr;
QVPreferences* preferences = nullptr;
QVAtomicPointer<QVNodePlaylist> lastFocusedPlaylist;
QVPreferences* getPreferencesObject() { return preferences; }

bool runFromIDE = false;
std::atomic<uint8_t> appCompletelyLoaded{0};

int const cfg_enable_video_opengl = 1;
double const cfg_live_video_fps = 59.94;
std::atomic<int> cfg_enable_video_mixing_window{0};
std::atomic<int> cfg_crossfaders_locked{1};

std::atomic<int> cfg_elapsed_time_displays_remain{0};
std::atomic<bool> updateBatchAudioDetection{false};
void SetVideoFader(double value) { alpha_video_crossfader.store(value); }

QVVideoRecorder* videoRecorder = nullptr;
