#include "main_dj/QVStartupStandIns.h"

#include <cstring>
#include <memory>
#include <string>

#include "common/QVLogging.h"
#include "gui/QVPreferences.h"
#include "main_dj/QVAppGlobals.h"
#include "main_dj/QVApplicationFolders.h"
#include "main_dj/QVAudioEngine.h"
#include "main_dj/QVMainFrame.h"
#include "main_dj/QVSkinSelection.h"
#include "soundio/QVAudioMultiOutput.h"

void setCuePflMixStart() {}
void setDeckEffectKnobsFromStrips() {}
void resetDeckWheelsAndPlayIndicators() {}
void switchDeckMonitorsOff() {}
void detachDeckDisplays() {}
void resetHoldTimersAndShortcutTables() {}




bool analyze_thread_function(void*) { return true; }
void FPreviewEnded(int, int, int) {}
void FAddDialog(int, int, int, QVDrawNode*) { QVLOG("FAddDialog"); }
void utilFunc_PressButton(int action, int deck, int value, bool) {
  QVLOG("utilFunc_PressButton %d %d %d", action, deck, value);
}
bool loadSimpleOverlays(QVString const&, QVString const&) { return false; }
void refreshSimpleOverlays(wxWindow*, int, bool) {}
