/*
 * The skin is changed or reloaded here through the object that getSkinSelection builds on demand,
 * so changeSkin and the two reload handlers do nothing while there is no main frame. The handler
 * table offers the reloads to the action registry by name.
 */
#include "main_dj/actions/QVAppSkinSelection.h"

#include <iterator>
#include <memory>

#include "controllers/QVControllers.h"
#include "gui_nodes/QVSkinSelection.h"
#include "main_dj/actions/QVActionHandlerRegistry.h"
#include "main_dj/frame/QVAppGlobals.h"
#include "main_dj/frame/QVAppState.h"
#include "main_dj/QVApplicationFolders.h"
#include "main_dj/frame/QVMainFrame.h"

namespace {
std::unique_ptr<QVSkinSelection> selection;
}

QVSkinSelection* getSkinSelection() {
  // The preferences go in as a function, since the selection can be made before the store exists
  // and a pointer taken now would stay null.
  if (selection == nullptr && appState().objects.mainFrame != nullptr) {
    selection = std::make_unique<QVSkinSelection>(*appState().objects.mainFrame, [] { return appState().objects.preferences; },
                                                  QVSkinSelection::standardFolders(appState().folders.skins.toStdString()));
    selection->setControllerReload([](bool rescanMidi) { reinitializeAllConnectedControllers(rescanMidi); });
  }
  return selection.get();
}

// A later getSkinSelection makes a new one if the main frame is still set.
void destroySkinSelection() { selection.reset(); }

bool changeSkin(char const* name) {
  QVSkinSelection* skins = getSkinSelection();
  return skins != nullptr && name != nullptr && skins->changeSkin(name);
}

void reloadSkin(int, int, int, QVDrawNode*) {
  if (QVSkinSelection* skins = getSkinSelection()) skins->reloadSkin();
}

void reloadMidi(int, int, int, QVDrawNode*) {
  if (QVSkinSelection* skins = getSkinSelection()) skins->reloadMidi();
}

TQVHandlerTable skinSelectionActionHandlers() {
  static TQVActionHandlerEntry const kHandlers[] = {
      {"reloadSkin", QVHandlerForm::Action, {&reloadSkin}},
      {"reloadMidi", QVHandlerForm::Action, {&reloadMidi}},
  };
  return {kHandlers, static_cast<int>(std::size(kHandlers))};
}
