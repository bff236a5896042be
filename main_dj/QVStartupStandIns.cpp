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

void bindActionsPhase1() {}
void bindActionsPhase2() {}
void bindActionsPhase3() {}
void setCuePflMixStart() {}
void setDeckEffectKnobsFromStrips() {}
void resetDeckWheelsAndPlayIndicators() {}
void switchDeckMonitorsOff() {}
void detachDeckDisplays() {}
void resetHoldTimersAndShortcutTables() {}

void updatingGUICallback(double) {}


QVDrawNode* browserNode() { return nullptr; }
void loadPluginsPre(QVDrawNode*) {}
void loadPluginsPost(QVDrawNode*) {}
bool loadFavorites(QVDrawNode*, QVString const&) { return false; }
bool saveFavorites(QVDrawNode*, QVString const&) { return false; }
void closePluginsPre(QVDrawNode*) {}
void closePluginsPost(QVDrawNode*) {}
QVList* loadListCallback(QVDrawNode*, QVString const&, int, int) { return nullptr; }
void connectBrowserToLists(QVDrawNode*) {}
bool getIsSpecialNodeExpanded(QVDrawNode*, int) { return false; }
void RescanDisks(QVDrawNode*) {}
void stopArtworkProcessingThread() {}

bool scratch_thread_function(void*) { return true; }
bool analyze_thread_function(void*) { return true; }
void FPreviewEnded(int, int, int) {}
void FAddDialog(int, int, int, QVDrawNode*) { QVLOG("FAddDialog"); }
void UpdatePluginsListMenu() {}
void utilFunc_PressButton(int action, int deck, int value, bool) {
  QVLOG("utilFunc_PressButton %d %d %d", action, deck, value);
}
bool isEditBPMWindowOpen() { return false; }
void LoadSamplerBanks(QVString const&, QVString const&) {}
bool loadSimpleOverlays(QVString const&, QVString const&) { return false; }
void refreshSimpleOverlays(wxWindow*, int, bool) {}
