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

namespace {

// Frames per device block until the settings choose another.
constexpr int kDefaultDeviceFrames = 1024;

std::unique_ptr<QVSkinSelection> skinSelection;

void onSettingChanged(void*, char const* name, QVPreferenceType, int, float, char const* text, bool, bool) {
  if (skinSelection && std::strcmp(name, QVSkinSelection::kSettingName) == 0 && text != nullptr)
    skinSelection->loadSkin(text);
}

}  // namespace

int createPreferencesSystem(wxWindow*, char const* path) {
  preferences = new QVPreferences(path, &onSettingChanged);
  if (MainFrame != nullptr) {
    skinSelection = std::make_unique<QVSkinSelection>(*MainFrame, *preferences,
                                                      QVSkinSelection::standardFolders(theSkinsDir.toStdString()));
    skinSelection->scanAllSkins([](std::vector<std::string> const&) {});
  }
  preferences->loadAll(nullptr);
  if (skinSelection && skinSelection->catalogue().getTotalSkins() > 0)
    preferences->setValue(QVSkinSelection::kSettingName, skinSelection->getDefaultSkin().c_str(), 1, false, false);
  if (theAudioEngine != nullptr) theAudioEngine->output().updateAudioDevices(-1, -1, kDefaultDeviceFrames, nullptr, 0);
  return 1;
}

void destroyPreferencesDialog() { skinSelection.reset(); }

wxWindow* showSpecialMessageWindow(char const* title, char const*, char const*, int, bool, bool, int* result) {
  QVLOG("message window '%s'", title);
  if (result != nullptr) *result = 0;
  return nullptr;
}
void updateLatencyTextAndSlider(int) {}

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

void initControllers() {}
void deinitControllers() {}
int FLoadShortcuts_KB(char const*) { return 0; }
int FLoadShortcuts_MIDI(char const*) { return 0; }
int FSaveShortcuts_KB(char const*) { return 0; }
int FSaveShortcuts_MIDI(char const*) { return 0; }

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
void refreshKaraokeSingersList() {}
void UpdatePluginsListMenu() {}
void utilFunc_PressButton(int action, int deck, int value, bool) {
  QVLOG("utilFunc_PressButton %d %d %d", action, deck, value);
}
bool isEditBPMWindowOpen() { return false; }
void EditBPMWindow_Tap() { QVLOG("EditBPMWindow_Tap"); }
void LoadSamplerBanks(QVString const&, QVString const&) {}
bool loadSimpleOverlays(QVString const&, QVString const&) { return false; }
void refreshSimpleOverlays(wxWindow*, int, bool) {}
