#include "main_dj/QVMainThreadRequests.h"

#include "common/AppFolders.h"
#include "common/QVLogging.h"
#include "gui/QVMainThread.h"
#include "main_dj/QVAppGlobals.h"
#include "main_dj/CTempoDialog.h"
#include "main_dj/QVAppState.h"
#include "main_dj/QVAudioEngine.h"
#include "main_dj/QVAudioSettings.h"
#include "main_dj/QVMainFrame.h"
#include "main_dj/QVMainThreadWatch.h"
#include "main_dj/QVScriptNodes.h"
#include "main_dj/QVAppBrowser.h"
#include "main_dj/QVListActions.h"
#include "soundio/QVAudioMultiOutput.h"

namespace {

// Main thread only.
struct LastTap {
  int value = 0;
  int deck = -1;
} lastTap;

void internalRequest(int argument) {
  switch (argument) {
    case kInternalReopenAudio:
      if (appState().objects.audioEngine != nullptr) {
        appState().objects.audioEngine->output().reinitAudioDevices();
        updateLatencyTextAndSlider(1);
      }
      break;
    case kInternalRescanDisks:
      if (appState().objects.mainFrame != nullptr)
        if (QVDrawNode* browser = browserNode()) RescanDisks(browser);
      break;
    case kInternalNothing:
      break;
    default:
      QVLOG("error: unknown async internal messsage");
  }
}

}  // namespace

void deckTapTempo(int value, int deck) {
  assertMainThread("deckTapTempo");
  lastTap = {value, deck};
  if (appState().windows.tempoDialog != nullptr) {
    if (value >= kTapThreshold) EditBPMWindow_Tap();
  } else {
    utilFunc_PressButton(kEditBpmAction, deck, value, false);
  }
}

void asyncInMainThreadFunctionCallback(int request, int argument) {
  assertMainThread("asyncInMainThreadFunctionCallback");
  switch (request) {
    case kRequestTapTempo:
      deckTapTempo(lastTap.value, lastTap.deck);
      break;
    case kRequestAddDialog:
      // Asked for by start-up itself: a notice start-up raised is read and closed first.
      runAfterUserNotices([] { FAddDialog(0, kAddDialogEmptyLibraryTag, -1, nullptr); });
      break;
    case kRequestInternal:
      internalRequest(argument);
      break;
    default:
      QVLOG("error: unknown async messsage");
  }
}

QVList* loadListInBrowserCallback(QVString const& name, int type, int subtype, void* browser) {
  if (browser == nullptr) return nullptr;
  return loadListCallback(static_cast<QVDrawNode*>(browser), name, type, subtype);
}

void runOnMainThread(std::function<void()> fn) {
  if (appState().objects.mainFrame != nullptr)
    appState().objects.mainFrame->callAsyncInMainThread(std::move(fn));
  else
    postToMainThread(std::move(fn));
}
