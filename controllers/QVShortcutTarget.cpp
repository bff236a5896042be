// The main frame is the toolkit's; this file is the only place the shortcut code meets it.
#include "common/AppFolders.h"
#include "controllers/QVShortcutTables.h"
#include "main_dj/QVMainFrame.h"

namespace {
QVNodeManager* managerOverride = nullptr;
}  // namespace

void setShortcutNodeManagerOverride(QVNodeManager* manager) { managerOverride = manager; }

QVNodeManager* shortcutNodeManager() {
  if (managerOverride != nullptr) return managerOverride;
  return MainFrame != nullptr ? &MainFrame->nodeManager() : nullptr;
}

bool shortcutFrameEnabled() {
  if (managerOverride != nullptr) return true;
  return MainFrame != nullptr && MainFrame->IsEnabled();
}
