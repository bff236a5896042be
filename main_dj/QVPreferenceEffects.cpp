/*
 * Routes the side effects of preference changes through lambdas that capture nothing and look up
 * their target when called, so the table can be filled before the main frame, skin selection or
 * video window exists. Where the target is an object that may be absent, the call becomes a no-op
 * or returns null, false or an empty string. One table serves the whole process, and callers share
 * it by reference.
 */
#include "main_dj/QVPreferenceEffects.h"

#include "common/AppFolders.h"
#include "dsp/analysis/QVBatchAudioDetection.h"
#include "gui_nodes/QVSkinSelection.h"
#include "gui_nodes/video/QVKaraokeSingersList.h"
#include "gui_nodes/video/QVVideoWindowControl.h"
#include "gui_nodes/video/QVOverlayEditor.h"
#include "main_dj/actions/QVAppBrowser.h"
#include "main_dj/frame/QVAppGlobals.h"
#include "main_dj/actions/QVAppSkinSelection.h"
#include "main_dj/actions/QVAppVideoWindow.h"
#include "main_dj/actions/QVAutoMix.h"
#include "main_dj/frame/QVMainFrame.h"
#include "main_dj/engine/QVNotifications.h"
#include "main_dj/actions/QVPitchKeyActions.h"
#include "main_dj/frame/QVAppState.h"

namespace {

QVPreferenceEffects applicationEffects() {
  QVPreferenceEffects e;
  e.nodeManager = []() -> QVNodeManager* { return appState().objects.mainFrame != nullptr ? &appState().objects.mainFrame->nodeManager() : nullptr; };
  e.controllerNotification = [](char const* name, int deck, int value) {
    SetControllerNotification(name, deck, value, 0.0, nullptr);
  };
  e.startAutoMix = [] { FAutoMixNext(0, 0, -1, nullptr); };
  e.setKeyLock = [](int deck, int value) { setKeyLock(deck, value); };
  e.loadSkin = [](std::string const& key) {
    if (QVSkinSelection* skins = getSkinSelection()) skins->loadSkin(key);
  };
  e.defaultSkin = []() -> std::string {
    QVSkinSelection* skins = getSkinSelection();
    return skins != nullptr ? skins->getDefaultSkin() : std::string();
  };
  // Without a skin selection, fill is not called, so the caller's list stays as it was.
  e.scanAllSkins = [](std::function<void(std::vector<std::string> const&)> const& fill) {
    if (QVSkinSelection* skins = getSkinSelection()) skins->scanAllSkins(fill);
  };
  e.refreshKaraokeSingersList = [] { refreshKaraokeSingersList(); };
  // The analyser belongs to the analysis worker, which may be deleting or using it right now;
  // it takes the new value when it rebuilds the analyser before its next file.
  e.setBatchDetectMusicalKey = [](bool) { appState().settings.updateBatchAudioDetection.store(true); };
  e.removeBrowserPlugin = [](QVDrawNode* browser, int id) { browserRemovePlugin(browser, id); };
  e.expandBrowserNode = [](QVDrawNode* browser, int node, bool on) {
    browserExpandOrCollapseSpecialNode(browser, node, on);
  };
  e.hasVideoWindow = [] { return getVideoOutputWindow() != nullptr; };
  e.showVideoWindow = [](bool show) {
    if (QVVideoWindowPlacement* window = getVideoOutputWindow()) window->showWindow(show);
  };
  e.showVideoOverlaysDialog = [] { showVideoOverlaysDialog(0, 0, -1, nullptr); };
  return e;
}

}  // namespace

QVPreferenceEffects& preferenceEffects() {
  // Built on the first call, and C++ runs that initialisation once even if threads race; replacing
  // a member later has no such protection.
  static QVPreferenceEffects effects = applicationEffects();
  return effects;
}

// Assigns into the existing object, so references taken earlier stay valid and see the
// application's calls again.
void resetPreferenceEffects() { preferenceEffects() = applicationEffects(); }
