#include "main_dj/QVShutdown.h"

#include <wx/window.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "codecs/QVFFMpegLib.h"
#include "codecs/videorecorder/QVVideoRecorder.h"
#include "common/QVCurl.h"
#include "common/QVLogging.h"
#include "common/QVThread.h"
#include "controllers/QVControllers.h"
#include "controllers/QVShortcutFiles.h"
#include "database/QVDatabase.h"
#include "dsp/effects/ExternalEffectList.h"
#include "gui/QVPreferences.h"
#include "gui/QVMessageWindow.h"
#include "gui_nodes/QVNodeManager.h"
#include "gui_nodes/QVNodePlaylist.h"
#include "gui_nodes/video/QVVideoWindowControl.h"
#include "main_dj/actions/QVActionBinding.h"
#include "main_dj/actions/QVAnalysisQueue.h"
#include "main_dj/actions/QVAppBrowser.h"
#include "main_dj/frame/QVAppGlobals.h"
#include "main_dj/actions/QVAppSkinSelection.h"
#include "main_dj/actions/QVAppVideoWindow.h"
#include "main_dj/frame/QVAppState.h"
#include "main_dj/QVApplicationFolders.h"
#include "main_dj/engine/QVAudioEngine.h"
#include "main_dj/frame/QVMainFrame.h"
#include "main_dj/QVMainThreadWatch.h"
#include "main_dj/QVPreferencesSystem.h"
#include "main_dj/QVStartup.h"
#include "main_dj/frame/QVSkinControls.h"
#include "main_dj/frame/QVAppServices.h"
#include "soundio/CADevices.h"

namespace {

// How long the close waits for the library's save: far beyond what a healthy disk needs for a
// large library, short enough that a stuck disk does not keep the process from ending (the
// file then stays as it was).
constexpr int kFinalSaveWaitMs = 60000;

int msUntil(std::chrono::steady_clock::time_point deadline) {
  auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

void storeViewStates(QVDrawNode* browser) {
  if (appState().objects.preferences == nullptr) return;
  if (QVNodePlaylist* playlist = listViewNode("playlist"))
    appState().objects.preferences->setValue("UserInterfaceDisplayModeCurrentList", playlist->displayMode(), 0, false, false);
  if (QVNodePlaylist* sidelist = listViewNode("sidelist"))
    appState().objects.preferences->setValue("UserInterfaceDisplayModeSideList", sidelist->displayMode(), 0, false, false);
  if (browser == nullptr) return;
  char const* const keys[] = {"BrowserExpandedUserLists", "BrowserExpandediTunes", "BrowserExpandedFavorites",
                              "BrowserExpandedExplorer", "BrowserExpandedPulselocker"};
  for (int i = 0; i < 5; ++i) appState().objects.preferences->setValue(keys[i], getIsSpecialNodeExpanded(browser, i) ? 1 : 0, 0, false, false);
  storeShownList(browser);
}

// Files are written while the engine still runs; nothing here writes the database.
void saveSettingsFiles(QVDrawNode* browser) {
  saveFavorites(browser, appState().folders.database + "favorites.xml");
  if (QVNodePlaylist* playlist = listViewNode("playlist"))
    playlist->columns().saveColumns(appState().folders.database + QVListColumns::kCurrentListFile);
  if (QVNodePlaylist* sidelist = listViewNode("sidelist"))
    sidelist->columns().saveColumns(appState().folders.database + QVListColumns::kSideListFile);
  FSaveShortcuts_KB(utf8Path(appState().folders.settings + "shortcuts_kb.xml").c_str());
  FSaveShortcuts_MIDI(utf8Path(appState().folders.settings + "shortcuts_midi.xml").c_str());
  storeViewStates(browser);
}

void deleteStoreAndDialog(bool save) {
  // A start that never completed leaves the file as it found it: the store goes unsaved.
  if (!save && appState().objects.preferences != nullptr) {
    QVPreferences* store = appState().objects.preferences;
    appState().objects.preferences = nullptr;
    delete store;
  }
  destroyPreferencesSystem();
  destroySkinSelection();
}

// Main thread: set once the library's save at close has begun, which happens once.
bool librarySaveBegun = false;

// The autosave ends first, so the two never overlap; the worker's upkeep ends too, so that it
// neither takes the save's processors nor holds up the worker's stop.
void beginLibrarySave(QVDatabase* database) {
  if (database == nullptr || librarySaveBegun) return;
  librarySaveBegun = true;
  QVLOG("saving DB start");
  database->stopUpkeep();
  database->stopAutoSave();
  database->beginFinalSave(libraryFilePath());
}

void stopWorkers() {
  delete appState().objects.analyzeThread;
  appState().objects.analyzeThread = nullptr;
  freeAnalysisQueue();
  delete appState().objects.scratchThread;
  appState().objects.scratchThread = nullptr;
}

}  // namespace

void beginClosingSaves(QVMainFrame* frame) {
  if (frame != nullptr) frame->setProcessEndsAtClose();
  if (appState().lifecycle.completelyLoaded == 0 || appState().objects.mainFrame == nullptr) return;
  // What the decks played is stored as they close, before the save copies the library.
  if (auto* audioEngine = appState().objects.audioEngine) audioEngine->closeAllOpenedDecks();
  beginLibrarySave(QVDatabase::getInstance());
}

void deinitApp(QVMainFrame*) {
  QVLOG("deinitApp");
  UninitializeApplication();
  QVLOG("deinitApp (after 'UninitializeApplication')");
}

void UninitializeApplication() {
  appState().lifecycle.deinitStarted = 1;
  stopMainThreadWatch();
  if (auto* audioEngine = appState().objects.audioEngine) audioEngine->closeAllOpenedDecks();
  videoWindowControl().saveVideoWindowSettings();
  forgetApplicationVideoWindow();
  stopArtworkProcessingThread();
  if (appState().objects.mainFrame == nullptr) return;

  // Only a start that reached its end has state worth saving.
  bool const save = appState().lifecycle.completelyLoaded != 0;
  QVDatabase* const database = save ? QVDatabase::getInstance() : nullptr;
  auto const saveDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFinalSaveWaitMs);
  // The library is written from here on (or since the close began), while the settings are
  // saved and the engine comes down.
  beginLibrarySave(database);
  wxWindow* savingWindow = showSpecialMessageWindow(appState().objects.mainFrame, "Saving...", "Saving database and settings. Please wait.",
                                                    "saving.png", 2, true);
  QVDrawNode* const browser = browserNode();
  if (save) deinitControllers();
  // The decks go with the engine below whether or not the start completed.
  detachDeckDisplays();
  if (save) saveSettingsFiles(browser);
  deleteStoreAndDialog(save);
  if (save) SavePluginsList(appState().folders.settings + "fx_scanned.xml");
  stopWorkers();
  appState().objects.mainFrame = nullptr;

  // The engine's teardown removes the recording tap and stops the device before it deletes
  // anything the audio callback reads.
  delete appState().objects.audioEngine;
  appState().objects.audioEngine = nullptr;
  delete appState().objects.videoRecorder;
  appState().objects.videoRecorder = nullptr;
  freeScanAudioDevices();

  if (QVDatabase* loading = QVDatabase::getInstance()) {
    // A start cut short may still be reading the file; the saver stops before the last save.
    loading->finishLoad(nullptr, nullptr);
    loading->stopAutoSave();
  }
  // Only now is the library final: a deck's analysis may store its result until the engine
  // is gone. The save begun above is waited for and begun again, which writes nothing unless
  // the library changed meanwhile; it runs on threads of its own while the shutdown goes on.
  if (save) {
    closePluginsPre(browser);
    if (database != nullptr) {
      database->stopAsyncOps();
      database->finishFinalSave(msUntil(saveDeadline));
      database->beginFinalSave(libraryFilePath());
    }
  }
  QVCurlGlobalDeinit();
  screenSaverDeinit();
  if (save) {
    if (database != nullptr) database->finishFinalSave(msUntil(saveDeadline));
    closePluginsPost(browser);
  }
  if (savingWindow != nullptr) savingWindow->Close(false);
  QVLOG("UninitializeApplication finished ok");
}
