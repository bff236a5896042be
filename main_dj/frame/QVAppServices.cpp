/*
 * Hands work to the main thread, opens the preferences through a registered function, and converts
 * paths and reads on/off preferences for its callers. runOnMainThread picks its route anew at each
 * call, so it also works while appState() holds no main frame.
 */
#include "main_dj/frame/QVAppState.h"
#include "main_dj/frame/QVAppServices.h"

#include <utility>

#include "common/AppFolders.h"
#include "gui/QVMainThread.h"
#include "gui/QVPreferences.h"
#include "main_dj/frame/QVAppGlobals.h"
#include "main_dj/frame/QVMainFrame.h"

namespace {
constexpr int kPathBytes = 4096;
void (*preferencesOpener)() = nullptr;  // main thread
}  // namespace

void setPreferencesOpener(void (*open)()) { preferencesOpener = open; }

void openPreferences() {
  if (preferencesOpener != nullptr) preferencesOpener();
}

void runOnMainThread(std::function<void()> fn) {
  if (appState().objects.mainFrame != nullptr)
    appState().objects.mainFrame->callAsyncInMainThread(std::move(fn));
  else
    postToMainThread(std::move(fn));
}

std::string utf8Path(QVString const& path) {
  char buffer[kPathBytes];
  path.toUTF8(buffer, kPathBytes);
  return buffer;
}

bool preferenceIsOn(char const* name) {
  QVPreferences* const store = getPreferencesObject();
  int value = 0;
  // The order matters: the store is tested before it is used, and `value` counts only after a
  // successful read.
  return store != nullptr && store->getValue(name, value) && value != 0;
}
