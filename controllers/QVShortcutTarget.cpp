// The main frame is the application's; this file is the only place the shortcut code meets it,
// through the host the application registers.
#include "controllers/QVControllerHost.h"
#include "controllers/QVShortcutTables.h"

namespace {
QVNodeManager* managerOverride = nullptr;
}  // namespace

void setShortcutNodeManagerOverride(QVNodeManager* manager) { managerOverride = manager; }

QVNodeManager* shortcutNodeManager() {
  if (managerOverride != nullptr) return managerOverride;
  return hostNodeManager();
}

bool shortcutFrameEnabled() {
  if (managerOverride != nullptr) return true;
  return hostFrameEnabled();
}
