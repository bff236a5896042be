/*
 * Dispatches the numbered requests on the main thread. The request picks the job; for
 * kRequestInternal the argument picks a second-level job, and for the other requests it is
 * ignored. Numbers that match no case are logged and dropped. The list callback at the end is
 * separate: it hands a stored list on to the browser node it was given.
 */
#include "main_dj/QVMainThreadRequests.h"

#include "common/AppFolders.h"
#include "common/QVLogging.h"
#include "gui/QVMainThread.h"
#include "main_dj/frame/QVAppGlobals.h"
#include "main_dj/actions/CTempoDialog.h"
#include "main_dj/engine/QVAudioEngine.h"
#include "main_dj/frame/QVAppState.h"
#include "main_dj/QVAudioSettings.h"
#include "main_dj/frame/QVMainFrame.h"
#include "main_dj/QVMainThreadWatch.h"
#include "main_dj/script/QVScriptCallFunctions.h"
#include "main_dj/script/QVScriptNodes.h"
#include "main_dj/actions/QVAppBrowser.h"
#include "main_dj/actions/QVListActions.h"
#include "soundio/QVAudioMultiOutput.h"

namespace {


void internalRequest(int argument) {
  switch (argument) {
    case kInternalReopenAudio:
      if (appState().objects.audioEngine != nullptr) {
        appState().objects.audioEngine->output().reinitAudioDevices();
        // Comes after the reopen, so that the latency shown is that of the devices as they are
        // now.
        updateLatencyTextAndSlider(1);
      }
      break;
    case kInternalRescanDisks:
      // Without a main frame or a browser node the rescan is dropped, not kept for later.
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


void asyncInMainThreadFunctionCallback(int request, int argument) {
  assertMainThread("asyncInMainThreadFunctionCallback");
  switch (request) {
    case kRequestTapTempo:
      repeatLastTempoTap();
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

// The cast is unchecked: the pointer must have been made from a QVDrawNode*, not from some other
// type.
QVList* loadListInBrowserCallback(QVString const& name, int type, int subtype, void* browser) {
  if (browser == nullptr) return nullptr;
  return loadListCallback(static_cast<QVDrawNode*>(browser), name, type, subtype);
}
