#include "controllers/QVControllerHost.h"

namespace {
// Constant-initialised, so a registration from another library's start-up code finds it ready.
QVControllerHost registered;
}  // namespace

void registerControllerHost(QVControllerHost const& host) { registered = host; }

QVNodeManager* hostNodeManager() { return registered.nodeManager != nullptr ? registered.nodeManager() : nullptr; }
bool hostFrameEnabled() { return registered.frameEnabled != nullptr && registered.frameEnabled(); }
QVPreferences* hostPreferences() { return registered.preferences != nullptr ? registered.preferences() : nullptr; }
void hostStopSearch() {
  if (registered.stopSearch != nullptr) registered.stopSearch();
}
