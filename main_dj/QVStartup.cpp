#include "main_dj/QVStartup.h"

#include <wx/display.h>
#include <wx/window.h>
#include <wx/utils.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "actions_dj/ActionVocabulary.h"
#include "actions_dj/Translations.h"
#include "codecs/QVFFMpegLib.h"
#include "codecs/videorecorder/QVVideoRecorder.h"
#include "common/QVCurl.h"
#include "common/QVLogging.h"
#include "common/QVThread.h"
#include "common/ThreadFunctions.h"
#include "controllers/QVControllers.h"
#include "controllers/QVShortcutFiles.h"
#include "database/QVDatabase.h"
#include "database/QVList.h"
#include "dsp/VectorHelpers.h"
#include "dsp/effects/ExternalEffectList.h"
#include "dsp/players/QVPreviewPlayer.h"
#include "gui/QVDialogs.h"
#include "gui_nodes/QVNodeManager.h"
#include "gui_nodes/QVNodePlaylist.h"
#include "gui_nodes/video/QVKaraokeSingersList.h"
#include "gui_nodes/video/QVOverlayEditor.h"
#include "gui_nodes/video/QVOverlayGraphicsLayers.h"
#include "gui_nodes/video/QVVideoRenderPasses.h"
#include "gui_nodes/video/QVVideoWindow.h"
#include "gui_nodes/video/QVVideoWindowControl.h"
#include "main_dj/actions/QVActionBinding.h"
#include "main_dj/actions/QVAnalysisQueue.h"
#include "main_dj/actions/QVAppBrowser.h"
#include "main_dj/frame/QVAppGlobals.h"
#include "main_dj/actions/QVAppVideoWindow.h"
#include "main_dj/frame/QVAppState.h"
#include "main_dj/QVApplicationFolders.h"
#include "main_dj/engine/QVAudioEngine.h"
#include "main_dj/engine/QVAudioEngineBuild.h"
#include "main_dj/actions/QVAutoMix.h"
#include "main_dj/actions/QVEffectActions.h"
#include "main_dj/frame/QVFrameGapWatch.h"
#include "main_dj/tick/QVGuiTick.h"
#include "main_dj/actions/QVListActions.h"
#include "main_dj/actions/QVListViewActions.h"
#include "main_dj/frame/QVMainFrame.h"
#include "main_dj/QVMainThreadRequests.h"
#include "main_dj/QVMainThreadWatch.h"
#include "main_dj/QVPreferencesSystem.h"
#include "main_dj/actions/QVPreviewActions.h"
#include "main_dj/actions/QVScratchActions.h"
#include "main_dj/QVShutdown.h"
#include "main_dj/QVStartupControls.h"
#include "main_dj/frame/QVTestFileDrops.h"
#include "main_dj/actions/QVWindowActions.h"
#include "main_dj/frame/QVSkinControls.h"
#include "main_dj/frame/QVAppServices.h"
#include "opengl_directx/QVVideoPreviewControl_GL.h"
#include "soundio/CADevices.h"

namespace {

constexpr int kScratchPriority = 4;
constexpr int kScratchIntervalMs = 25;
constexpr int kAnalyzePriority = 0;
constexpr int kAnalyzeIntervalMs = 950;
std::unique_ptr<QVAudioEngineBuild>& pendingEngineBuild() {
  static std::unique_ptr<QVAudioEngineBuild> build;
  return build;
}

// The engine the build started earlier made, or one made here when none was started.
std::unique_ptr<QVAudioEngine> takeAudioEngine(void* mainWindow) {
  std::unique_ptr<QVAudioEngineBuild> build = std::move(pendingEngineBuild());
  std::unique_ptr<QVAudioEngine> engine = build ? build->take() : nullptr;
  return engine ? std::move(engine) : std::make_unique<QVAudioEngine>(appState().folders.appData, mainWindow);
}

void mainDisplaySize(int& width, int& height) {
  wxRect const screen = wxDisplay(0u).GetGeometry();
  width = screen.GetWidth();
  height = screen.GetHeight();
}

// The library file is read on a thread of its own from the start of the initialisation, while
// the skin is drawn and the engine and settings come up; the lists are filled from it here,
// on the main thread, once the browser has made its lists. From then on every change reaches
// the file within about a second.
void loadLibrary() {
  QVDatabase* database = QVDatabase::getInstance();
  QVDrawNode* browser = browserNode();
  loadPluginsPre(browser);
  if (database != nullptr) {
    database->finishLoad(&loadListInBrowserCallback, browser);
    database->startAutoSave(libraryFilePath());
  }
  loadPluginsPost(browser);
  loadFavorites(browser, appState().folders.database + "favorites.xml");
  if (QVNodePlaylist* playlist = listViewNode("playlist"))
    playlist->columns().loadColumns(appState().folders.database + QVListColumns::kCurrentListFile);
  if (QVNodePlaylist* sidelist = listViewNode("sidelist"))
    sidelist->columns().loadColumns(appState().folders.database + QVListColumns::kSideListFile);
  QVLOG("dbg5-1");
}

// The tick, after marking the first frame it runs in: the moment the application is in use.
// It runs once a skin pass, so it also times the gaps between passes for the benchmarks.
void tickAfterStart(double dt) {
  static std::atomic<int> ticks{0};
  static QVFrameGapWatch gaps;
  int const tick = ticks.load(std::memory_order_relaxed);
  if (tick < 2) ticks.store(tick + 1, std::memory_order_relaxed);
  if (tick == 0) QVLOG("first frame with the tick");
  // The first running frame is drawn and shown: the worker's idle upkeep may have the
  // processors now, and the media library is loaded before the DJ's first track needs it.
  if (tick == 1) {
    QVDatabase::getInstance()->holdUpkeep(false);
    loadFFmpegInBackground();
  }
  gaps.passed();
  updatingGUICallback(dt);
}

QVList* shownSideList() {
  QVNodePlaylist* view = listViewNode("sidelist");
  return view != nullptr ? view->shownList() : nullptr;
}

QVOverlayGraphicsLayers* videoPassesOverlayLayers() {
  if (appState().objects.mainFrame == nullptr || appState().objects.mainFrame->videoPasses() == nullptr) return nullptr;
  return appState().objects.mainFrame->videoPasses()->getOverlayGraphicsLayers();
}

bool shutdownBegun() { return appState().lifecycle.deinitStarted.load() != 0; }

// The karaoke singers list on the video output shows this run's side list over the video
// passes' layers, and follows every change of the list.
void showSingersOfTheSideList() {
  setKaraokeSingersSources({
      .layers = &videoPassesOverlayLayers,
      .sideList = &shownSideList,
      .preferences = []() -> QVPreferences const* { return getPreferencesObject(); },
      .shuttingDown = &shutdownBegun,
  });
  if (QVList* side = shownSideList()) side->listChangedCallback.store(&OnSidelistChanged, std::memory_order_release);
}

// The overlay editor opens over the main frame and draws through the video passes' layers;
// refreshes asked for elsewhere wait in the main frame's request queue, so none runs once the
// frame is gone.
void editOverlaysOfTheVideoPasses() {
  setOverlayEditorSources({
      .layers = &videoPassesOverlayLayers,
      .parent = []() -> wxWindow* { return appState().objects.mainFrame; },
      .runOnMainThread =
          [](std::function<void()> work) {
            if (auto* mainFrame = appState().objects.mainFrame) mainFrame->callAsyncInMainThread(std::move(work));
          },
      .shuttingDown = &shutdownBegun,
  });
}

}  // namespace

void beginAudioEngineBuild(void* mainWindow) {
  pendingEngineBuild() = std::make_unique<QVAudioEngineBuild>(appState().folders.appData, mainWindow);
}

bool displayIsLargeEnough(int width, int height) {
  return width >= kMinimumDisplayWidth && height >= kMinimumDisplayHeight;
}

bool initApp(QVMainFrame* frame) {
  appState().objects.mainFrame = frame;
  QVLOG("initApp");
  editOverlaysOfTheVideoPasses();
  frame->Show();
  QVVideoWindow* videoWindow = createApplicationVideoWindow(*frame);
  frame->createAndStartRenderingSystem(videoWindow->videoCanvas(), videoWindow);
  bool const started = InitializeApplication();
  QVLOG("initApp (after 'InitializeApplication')");
  return started;
}

bool InitializeApplication() {
  ACC_DetectCPU();
  QVCurlGlobalInit();
  appState().lifecycle.startTime = std::time(nullptr);
  std::srand(static_cast<unsigned>(appState().lifecycle.startTime));
  appState().objects.mainFrame->setAsyncFunctionCallback(&asyncInMainThreadFunctionCallback);

  int width = 0;
  int height = 0;
  mainDisplaySize(width, height);
  if (!displayIsLargeEnough(width, height)) {
    QVLOG("display %dx%d is smaller than %dx%d", width, height, kMinimumDisplayWidth, kMinimumDisplayHeight);
    showMessageDialog(getTextName(kTextScreenResolutionLow), "");
    pendingEngineBuild().reset();
    appState().objects.mainFrame->Close(true);
    return false;
  }

  initFFmpegLib();
  screenSaverInit();
  bindActionsPhase1();
  resetHoldTimersAndShortcutTables();
  resetAutoMixState();

  appState().objects.audioEngine = takeAudioEngine(appState().objects.mainFrame).release();
  appState().objects.videoRecorder = new QVVideoRecorder();
  appState().objects.audioEngine->preview().SetEventCallback(&FPreviewEnded);
  setCuePflMixStart();
  setDeckEffectKnobsFromStrips();

  scanAudioDevices();
  if (audioDevices().empty()) QVLOG("no audio devices found");

  std::string const preferencesPath = utf8Path(appState().folders.settings + "preferences.xml");
  QVLOG("dbg1");
  createPreferencesSystem(nullptr, preferencesPath.c_str());
  appState().objects.mainFrame->setPreferencesHandler([] { FCfgApp(0, 0, 0, nullptr); });
  appState().objects.mainFrame->setAboutHandler([] { FAboutApp(0, 0, 0, nullptr); });
  wxSafeYield(nullptr, false);
  QVLOG("dbg11");
  initControllers();
  QVLOG("dbg12");
  FLoadShortcuts_KB_OrDefaults(utf8Path(appState().folders.settings + "shortcuts_kb.xml").c_str());
  QVLOG("dbg2");
  FLoadShortcuts_MIDI(utf8Path(appState().folders.settings + "shortcuts_midi.xml").c_str());
  QVLOG("dbg3");
  wxSafeYield(nullptr, false);
  QVLOG("dbg5");

  loadLibrary();

  bindActionsPhase2();
  wireListViewsAndFileDrops(appState().objects.mainFrame);
  appState().lists.lastFocusedPlaylist = listViewNode("playlist");
  connectBrowserToLists(browserNode());
  showListShownAtLastClose(browserNode());
  showSingersOfTheSideList();
  QVLOG("dbg5-2");
  QVLOG("dbg5-3");

  if (appState().lists.lastFocusedPlaylist != nullptr) appState().objects.mainFrame->nodeManager().changeKBFocusToNode(appState().lists.lastFocusedPlaylist);
  resetDeckWheelsAndPlayIndicators();
  QVLOG("dbg6");
  if (auto* loadingProgress = appState().windows.loadingProgress) loadingProgress->Close(false);
  appState().windows.loadingProgress = nullptr;

  QVLOG("dbg7");
  bindActionsPhase3();
  switchDeckMonitorsOff();
  QVLOG("dbg8");
  LoadPluginsList(appState().folders.settings + "fx_scanned.xml");
  UpdatePluginsListMenu();
  QVLOG("dbg9");
  QVLOG("dbg10");
  setThreadName("mainThread");

  appState().objects.scratchThread = new QVThread(&scratch_thread_function, nullptr, kScratchPriority, kScratchIntervalMs, "scratch");
  appState().objects.analyzeThread = new QVThread(&analyze_thread_function, nullptr, kAnalyzePriority, kAnalyzeIntervalMs, "analyze");
  QVLOG("dbg12");
  videoWindowControl().loadVideoWindowSettings();
  QVLOG("dbg13 (init finished ok)");
  startTestFileDropsFromEnvironment(appState().objects.mainFrame);

  appState().objects.mainFrame->setFrameCallback(&tickAfterStart);
  if (!appState().objects.mainFrame->IsActive()) appState().objects.mainFrame->Raise();
  if (appState().objects.mainFrame->skinCanvas() != nullptr) appState().objects.mainFrame->skinCanvas()->SetFocus();
  setStartupCheckWork([] {
    // Counting takes the database's lock, which a sort may hold while it waits: the main thread
    // looks. Only an empty library asks: a returning DJ whose shown list happens to be empty (a
    // list emptied last time, or one still being filled) has music already.
    loadDefaultContent(appState().folders.isFirstRun);
    if (QVDatabase::getInstance()->getTrackCount() < 1) asyncInMainThreadFunctionCallback(kRequestAddDialog, -1);
  });
  guiTickState().addNewTracksTimer.store(0);
  appState().objects.audioEngine->installRecordingTap();
  refreshKaraokeSingersList();
  appState().lifecycle.completelyLoaded = 1;
  // From here on lost audio devices come back by themselves, and the notices of stores that
  // found their file damaged (and every later one) reach the user.
  startMainThreadWatch();
  return true;
}
