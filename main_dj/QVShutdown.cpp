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
#include "main_dj/QVApplicationFolders.h"
#include "main_dj/engine/QVAudioEngine.h"
#include "main_dj/frame/QVMainFrame.h"
#include "main_dj/QVMainThreadWatch.h"
#include "main_dj/QVPreferencesSystem.h"
#include "main_dj/QVStartup.h"
#include "main_dj/frame/QVSkinControls.h"
#include "main_dj/frame/QVAppServices.h"
#include "soundio/CADevices.h"

std::atomic<uint8_t> deinitStarted{0};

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
  if (preferences == nullptr) return;
  if (QVNodePlaylist* playlist = listViewNode("playlist"))
    preferences->setValue("UserInterfaceDisplayModeCurrentList", playlist->displayMode(), 0, false, false);
  if (QVNodePlaylist* sidelist = listViewNode("sidelist"))
    preferences->setValue("UserInterfaceDisplayModeSideList", sidelist->displayMode(), 0, false, false);
  if (browser == nullptr) return;
  char const* const keys[] = {"BrowserExpandedUserLists", "BrowserExpandediTunes", "BrowserExpandedFavorites",
                              "BrowserExpandedExplorer", "BrowserExpandedPulselocker"};
  for (int i = 0; i < 5; ++i) preferences->setValue(keys[i], getIsSpecialNodeExpanded(browser, i) ? 1 : 0, 0, false, false);
  storeShownList(browser);
}

// Files are written while the engine still runs; nothing here writes the database.
void saveSettingsFiles(QVDrawNode* browser) {
  saveFavorites(browser, theDatabaseDir + "favorites.xml");
  if (QVNodePlaylist* playlist = listViewNode("playlist"))
    playlist->columns().saveColumns(theDatabaseDir + QVListColumns::kCurrentListFile);
  if (QVNodePlaylist* sidelist = listViewNode("sidelist"))
    sidelist->columns().saveColumns(theDatabaseDir + QVListColumns::kSideListFile);
  FSaveShortcuts_KB(utf8Path(theSettingsDir + "shortcuts_kb.xml").c_str());
  FSaveShortcuts_MIDI(utf8Path(theSettingsDir + "shortcuts_midi.xml").c_str());
  storeViewStates(browser);
}

void deleteStoreAndDialog(bool save) {
  // A start that never completed leaves the file as it found it: the store goes unsaved.
  if (!save && preferences != nullptr) {
    QVPreferences* store = preferences;
    preferences = nullptr;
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
  delete analyzeThread;
  analyzeThread = nullptr;
  freeAnalysisQueue();
  delete scratchThread;
  scratchThread = nullptr;
}

}  // namespace

void beginClosingSaves(QVMainFrame* frame) {
  if (frame != nullptr) frame->setProcessEndsAtClose();
  if (appCompletelyLoaded == 0 || MainFrame == nullptr) return;
  // What the decks played is stored as they close, before the save copies the library.
  if (theAudioEngine != nullptr) theAudioEngine->closeAllOpenedDecks();
  beginLibrarySave(QVDatabase::getInstance());
}

void deinitApp(QVMainFrame*) {
  QVLOG("deinitApp");
  UninitializeApplication();
  QVLOG("deinitApp (after 'UninitializeApplication')");
}

void UninitializeApplication() {
  deinitStarted = 1;
  stopMainThreadWatch();
  if (theAudioEngine != nullptr) theAudioEngine->closeAllOpenedDecks();
  videoWindowControl().saveVideoWindowSettings();
  forgetApplicationVideoWindow();
  stopArtworkProcessingThread();
  if (MainFrame == nullptr) return;

  // Only a start that reached its end has state worth saving.
  bool const save = appCompletelyLoaded != 0;
  QVDatabase* const database = save ? QVDatabase::getInstance() : nullptr;
  auto const saveDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFinalSaveWaitMs);
  // The library is written from here on (or since the close began), while the settings are
  // saved and the engine comes down.
  beginLibrarySave(database);
  wxWindow* savingWindow = showSpecialMessageWindow(MainFrame, "Saving...", "Saving database and settings. Please wait.",
                                                    "saving.png", 2, true);
  QVDrawNode* const browser = browserNode();
  if (save) deinitControllers();
  // The decks go with the engine below whether or not the start completed.
  detachDeckDisplays();
  if (save) saveSettingsFiles(browser);
  deleteStoreAndDialog(save);
  if (save) SavePluginsList(theSettingsDir + "fx_scanned.xml");
  stopWorkers();
  MainFrame = nullptr;

  // The engine's teardown removes the recording tap and stops the device before it deletes
  // anything the audio callback reads.
  delete theAudioEngine;
  theAudioEngine = nullptr;
  delete videoRecorder;
  videoRecorder = nullptr;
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
