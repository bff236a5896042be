/*
 * Finds skin nodes by their slot in a node manager: skinControl takes the override manager before
 * the main frame's, while listViewNode goes straight to the main frame.
 */
#include "main_dj/frame/QVSkinControls.h"

#include <atomic>

#include "gui_nodes/QVNodeManager.h"
#include "gui_nodes/QVNodePlaylist.h"
#include "main_dj/frame/QVAppGlobals.h"
#include "main_dj/frame/QVMainFrame.h"
#include "main_dj/frame/QVAppState.h"

namespace {
std::atomic<QVNodeManager*> overrideManager{nullptr};
}

QVNodeManager* skinNodeManager() {
  // Pairs with the release store below, so writes made before the manager was set are visible here
  // too.
  if (QVNodeManager* manager = overrideManager.load(std::memory_order_acquire)) return manager;
  auto* mainFrame = appState().objects.mainFrame;
  return mainFrame != nullptr ? &mainFrame->nodeManager() : nullptr;
}

void setSkinNodeManager(QVNodeManager* manager) { overrideManager.store(manager, std::memory_order_release); }

QVDrawNode* skinControl(int action, int deck) {
  QVNodeManager* const manager = skinNodeManager();
  return manager != nullptr ? manager->tableNode(GetActionNodeSlot(action, deck)) : nullptr;
}

QVNodePlaylist* listViewNode(char const* action) {
  if (appState().objects.mainFrame == nullptr) return nullptr;
  // Deck -1 selects the global slot: action + 639 x (-1 + 1) is the action index itself.
  QVDrawNode* node = appState().objects.mainFrame->nodeManager().tableNode(GetActionNodeSlot(GetActionIndex(action), -1));
  return dynamic_cast<QVNodePlaylist*>(node);
}
