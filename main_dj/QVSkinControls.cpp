/*
 * Finds the skin node for an action and deck through an override manager if one is set, otherwise
 * through the main frame's, giving null when neither exists.
 */
#include "main_dj/QVSkinControls.h"

#include <atomic>

#include "gui_nodes/QVNodeManager.h"
#include "main_dj/QVAppGlobals.h"
#include "main_dj/QVAppState.h"
#include "main_dj/QVMainFrame.h"

namespace {
std::atomic<QVNodeManager*> overrideManager{nullptr};
}

QVNodeManager* skinNodeManager() {
  if (QVNodeManager* manager = overrideManager.load(std::memory_order_acquire)) return manager;
  auto* mainFrame = appState().objects.mainFrame;
  return mainFrame != nullptr ? &mainFrame->nodeManager() : nullptr;
}

// Null restores the main frame's manager; the release store pairs with skinNodeManager's acquire
// load.
void setSkinNodeManager(QVNodeManager* manager) { overrideManager.store(manager, std::memory_order_release); }

QVDrawNode* skinControl(int action, int deck) {
  QVNodeManager* const manager = skinNodeManager();
  return manager != nullptr ? manager->tableNode(GetActionNodeSlot(action, deck)) : nullptr;
}
