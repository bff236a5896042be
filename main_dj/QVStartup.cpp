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
#include "main_dj/QVActionBinding.h"
#include "main_dj/QVAnalysisQueue.h"
#include "main_dj/QVAppBrowser.h"
#include "main_dj/QVAppGlobals.h"
#include "main_dj/QVAppVideoWindow.h"
#include "main_dj/QVApplicationFolders.h"
#include "main_dj/QVAudioEngine.h"
#include "main_dj/QVAudioEngineBuild.h"
#include "main_dj/QVAutoMix.h"
#include "main_dj/QVEffectActions.h"
#include "main_dj/QVFrameGapWatch.h"
#include "main_dj/QVGuiTick.h"
#include "main_dj/QVListActions.h"
#include "main_dj/QVListViewActions.h"
#include "main_dj/QVMainFrame.h"
#include "main_dj/QVMainThreadRequests.h"
#include "main_dj/QVMainThreadWatch.h"
#include "main_dj/QVPreferencesSystem.h"
#include "main_dj/QVPreviewActions.h"
#include "main_dj/QVScratchActions.h"
#include "main_dj/QVShutdown.h"
#include "main_dj/QVStartupControls.h"
#include "main_dj/QVTestFileDrops.h"
#include "main_dj/QVWindowActions.h"
#include "opengl_directx/QVVideoPreviewControl_GL.h"
#include "soundio/CADevices.h"

QVThread* scratchThread = nullptr;
QVThread* analyzeThread = nullptr;
wxWindow* loadingProgressFrame = nullptr;
QVAtomicPointer<QVNodePlaylist> lastFocusedPlaylist;
std::time_t the_app_start_time = std::time(nullptr);

namespace {

constexpr int kScratchPriority = 4;
constexpr int kScratchIntervalMs = 25;
constexpr int kAnalyzePriority = 0;
constexpr int kAnalyzeIntervalMs = 950;
constexpr int kPathBytes = 4096;
std::unique_ptr<QVAudioEngineBuild>& pendingEngineBuild() {
  static std::unique_ptr<QVAudioEngineBuild> build;
  return build;
}

// The engine the build started earlier made, or one made here when none was started.
std::unique_ptr<QVAudioEngine> takeAudioEngine(void* mainWindow) {
  std::unique_ptr<QVAudioEngineBuild> build = std::move(pendingEngineBuild());
  std::unique_ptr<QVAudioEngine> engine = build ? build->take() : nullptr;
  return engine ? std::move(engine) : std::make_unique<QVAudioEngine>(theAppDataDir, mainWindow);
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
  loadFavorites(browser, theDatabaseDir + "favorites.xml");
  if (QVNodePlaylist* playlist = listViewNode("playlist"))
    playlist->columns().loadColumns(theDatabaseDir + QVListColumns::kCurrentListFile);
  if (QVNodePlaylist* sidelist = listViewNode("sidelist"))
    sidelist->columns().loadColumns(theDatabaseDir + QVListColumns::kSideListFile);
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
  // processors now.
  if (tick == 1) QVDatabase::getInstance()->holdUpkeep(false);
  gaps.passed();
  updatingGUICallback(dt);
}

QVList* shownSideList() {
  QVNodePlaylist* view = listViewNode("sidelist");
  return view != nullptr ? view->shownList() : nullptr;
}

QVOverlayGraphicsLayers* videoPassesOverlayLayers() {
  if (MainFrame == nullptr || MainFrame->videoPasses() == nullptr) return nullptr;
  return MainFrame->videoPasses()->getOverlayGraphicsLayers();
}

bool shutdownBegun() { return deinitStarted.load() != 0; }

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
      .parent = []() -> wxWindow* { return MainFrame; },
      .runOnMainThread =
          [](std::function<void()> work) {
            if (MainFrame != nullptr) MainFrame->callAsyncInMainThread(std::move(work));
          },
      .shuttingDown = &shutdownBegun,
  });
}

}  // namespace

std::string utf8Path(QVString const& path) {
  char buffer[kPathBytes];
  path.toUTF8(buffer, kPathBytes);
  return buffer;
}

QVNodePlaylist* listViewNode(char const* action) {
  if (MainFrame == nullptr) return nullptr;
  QVDrawNode* node = MainFrame->nodeManager().tableNode(GetActionNodeSlot(GetActionIndex(action), -1));
  return dynamic_cast<QVNodePlaylist*>(node);
}

void beginAudioEngineBuild(void* mainWindow) {
  pendingEngineBuild() = std::make_unique<QVAudioEngineBuild>(theAppDataDir, mainWindow);
}

bool displayIsLargeEnough(int width, int height) {
  return width >= kMinimumDisplayWidth && height >= kMinimumDisplayHeight;
}

bool initApp(QVMainFrame* frame) {
  MainFrame = frame;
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
  the_app_start_time = std::time(nullptr);
  std::srand(static_cast<unsigned>(the_app_start_time));
  MainFrame->setAsyncFunctionCallback(&asyncInMainThreadFunctionCallback);

  int width = 0;
  int height = 0;
  mainDisplaySize(width, height);
  if (!displayIsLargeEnough(width, height)) {
    QVLOG("display %dx%d is smaller than %dx%d", width, height, kMinimumDisplayWidth, kMinimumDisplayHeight);
    showMessageDialog(getTextName(kTextScreenResolutionLow), "");
    pendingEngineBuild().reset();
    MainFrame->Close(true);
    return false;
  }

  initFFmpegLib();
  screenSaverInit();
  bindActionsPhase1();
  resetHoldTimersAndShortcutTables();
  resetAutoMixState();

  theAudioEngine = takeAudioEngine(MainFrame).release();
  videoRecorder = new QVVideoRecorder();
  theAudioEngine->preview().SetEventCallback(&FPreviewEnded);
  setCuePflMixStart();
  setDeckEffectKnobsFromStrips();

  scanAudioDevices();
  if (audioDevices().empty()) QVLOG("no audio devices found");

  std::string const preferencesPath = utf8Path(theSettingsDir + "preferences.xml");
  QVLOG("dbg1");
  createPreferencesSystem(nullptr, preferencesPath.c_str());
  MainFrame->setPreferencesHandler([] { FCfgApp(0, 0, 0, nullptr); });
  MainFrame->setAboutHandler([] { FAboutApp(0, 0, 0, nullptr); });
  wxSafeYield(nullptr, false);
  QVLOG("dbg11");
  initControllers();
  QVLOG("dbg12");
  FLoadShortcuts_KB(utf8Path(theSettingsDir + "shortcuts_kb.xml").c_str());
  QVLOG("dbg2");
  FLoadShortcuts_MIDI(utf8Path(theSettingsDir + "shortcuts_midi.xml").c_str());
  QVLOG("dbg3");
  wxSafeYield(nullptr, false);
  QVLOG("dbg5");

  loadLibrary();

  bindActionsPhase2();
  wireListViewsAndFileDrops(MainFrame);
  lastFocusedPlaylist = listViewNode("playlist");
  connectBrowserToLists(browserNode());
  showListShownAtLastClose(browserNode());
  showSingersOfTheSideList();
  QVLOG("dbg5-2");
  QVLOG("dbg5-3");

  if (lastFocusedPlaylist != nullptr) MainFrame->nodeManager().changeKBFocusToNode(lastFocusedPlaylist);
  resetDeckWheelsAndPlayIndicators();
  QVLOG("dbg6");
  if (loadingProgressFrame != nullptr) loadingProgressFrame->Close(false);
  loadingProgressFrame = nullptr;

  QVLOG("dbg7");
  bindActionsPhase3();
  switchDeckMonitorsOff();
  QVLOG("dbg8");
  LoadPluginsList(theSettingsDir + "fx_scanned.xml");
  UpdatePluginsListMenu();
  QVLOG("dbg9");
  QVLOG("dbg10");
  setThreadName("mainThread");

  scratchThread = new QVThread(&scratch_thread_function, nullptr, kScratchPriority, kScratchIntervalMs, "scratch");
  analyzeThread = new QVThread(&analyze_thread_function, nullptr, kAnalyzePriority, kAnalyzeIntervalMs, "analyze");
  QVLOG("dbg12");
  videoWindowControl().loadVideoWindowSettings();
  QVLOG("dbg13 (init finished ok)");
  startTestFileDropsFromEnvironment(MainFrame);

  MainFrame->setFrameCallback(&tickAfterStart);
  if (!MainFrame->IsActive()) MainFrame->Raise();
  if (MainFrame->skinCanvas() != nullptr) MainFrame->skinCanvas()->SetFocus();
  guiTickState().addNewTracksTimer.store(0);
  theAudioEngine->installRecordingTap();
  refreshKaraokeSingersList();
  appCompletelyLoaded = 1;
  // From here on lost audio devices come back by themselves, and the notices of stores that
  // found their file damaged (and every later one) reach the user.
  startMainThreadWatch();
  return true;
}
