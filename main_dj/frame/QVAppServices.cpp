#include "main_dj/frame/QVAppServices.h"

#include "common/AppFolders.h"
#include "gui/QVMainThread.h"
#include "gui/QVPreferences.h"
#include "main_dj/frame/QVAppGlobals.h"
#include "main_dj/frame/QVMainFrame.h"

bool preferenceIsOn(char const* name) {
  QVPreferences* const store = getPreferencesObject();
  int value = 0;
  return store != nullptr && store->getValue(name, value) && value != 0;
}
