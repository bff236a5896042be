/*
 * Reads a named integer preference as a switch: no store, a failed read or zero gives false.
 */
#include "main_dj/QVAppServices.h"

#include "common/AppFolders.h"
#include "gui/QVMainThread.h"
#include "gui/QVPreferences.h"
#include "main_dj/QVAppGlobals.h"
#include "main_dj/QVMainFrame.h"

bool preferenceIsOn(char const* name) {
  QVPreferences* const store = getPreferencesObject();
  int value = 0;
  return store != nullptr && store->getValue(name, value) && value != 0;
}
