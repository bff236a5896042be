/*
 * Creates the preference store at start-up, fills in its defaults, and builds the settings dialog
 * over it on demand. The store is published in appState() before its values are loaded, because
 * the load reports them to preferenceChanged. Defaults come after the load, so that stored values
 * win. The dialog reads its skin list from the start-up scan, binds its controls to keys by window
 * id and then shows the store's values. Shutdown undoes this in reverse, dialog first.
 */
#include "main_dj/QVPreferencesSystem.h"

#include <wx/combobox.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include <cstring>
#include <iterator>

#include "actions_dj/Translations.h"
#include "common/AppFolders.h"
#include "common/QVLogging.h"
#include "gui/QVPreferencesDialogPages.h"
#include "gui/QVSecretKeeper.h"
#include "main_dj/actions/QVActionHandlerRegistry.h"
#include "main_dj/frame/QVAppGlobals.h"
#include "main_dj/frame/QVAppServices.h"
#include "main_dj/frame/QVAppState.h"
#include "main_dj/QVApplication.h"
#include "main_dj/QVAudioSettings.h"
#include "main_dj/frame/QVMainFrame.h"
#include "main_dj/QVPreferenceEffects.h"

namespace {

constexpr int kPreferencesTitleTextId = 75;
constexpr int kAddFileTitleTextId = 78;
constexpr int kAddFolderTitleTextId = 79;
constexpr int kAllSupportedFilesTextId = 93;

char const* typeName(QVPreferenceType type) {
  return type == QVPreferenceInt ? "number" : type == QVPreferenceText ? "text" : "float";
}

wxWindow* mainFrameWindow() { return appState().objects.mainFrame; }

// The skins found at start-up, for the dialog's list: the skin setting needs them scanned
// before it is replayed, and a scan is made once.
std::vector<std::string>& scannedSkins() {
  // Filled by the scan in createPreferencesSystem and read when the dialog is built; it stays
  // empty if no skin selection existed at start-up.
  static std::vector<std::string> keys;
  return keys;
}

// Built when first opened: the pages and their lists cost the start-up a good part of its
// main-thread time, and most sessions never open them.
bool createDialog() {
  auto* dialog = new QVPreferencesDialog(mainFrameWindow(), wxID_ANY,
                                         wxString::FromUTF8(getTextName(kPreferencesTitleTextId).toStdString().c_str()));
  // Published before the controls are filled, so that code reached during the build finds this
  // dialog; preferenceGuiControlChanged, for one, returns at once while the pointer is null.
  appState().windows.preferencesDialog = dialog;
  CfgDialogFunc(dialog, true, true);
  translatePreferencesDialog(dialog, appState().lifecycle.runFromIDE);
  // FindWindow gives null for an id the dialog lacks, and dynamic_cast passes null through, so a
  // missing control is skipped here.
  if (auto* skins = dynamic_cast<wxComboBox*>(dialog->FindWindow(10037))) {
    skins->Clear();
    for (std::string const& key : scannedSkins()) skins->Append(wxString::FromUTF8(key.c_str()));
  }
  populateComboBox_AudioDevice(dynamic_cast<wxComboBox*>(dialog->FindWindow(10002)), 1);
  populateComboBox_AudioDevice(dynamic_cast<wxComboBox*>(dialog->FindWindow(10032)), 0);
  populateComboBox_TimecodeType(dynamic_cast<wxComboBox*>(dialog->FindWindow(10130)));
  populateComboBox_MidiSelection(dynamic_cast<wxListBox*>(dialog->FindWindow(10127)));
  dialog->setCallback(&preferenceGuiControlChanged);
  for (char const* name : kPreferenceBindingOrder) {
    // The result is used unchecked: a name in kPreferenceBindingOrder must also be known to
    // findPreferenceKey.
    TQVPreferenceKey const* key = findPreferenceKey(name);
    dialog->addPreference(name, key->windowId, key->kind);
  }
  // The store is attached once the bindings exist, and its values are shown last.
  dialog->setPreferencesObject(appState().objects.preferences);
  showPreferencesInDialog();
  return true;
}

// The defaults that depend on this machine: the skin for the display and the default device.
std::string runtimeDefault(char const* name) {
  char buffer[512] = "";
  if (std::strcmp(name, "UserInterface") == 0)
    return preferenceEffects().defaultSkin ? preferenceEffects().defaultSkin() : std::string();
  // The flag is true for "AudioDevice" and false for any other name that gets here. The buffer
  // starts as an empty string, so that is the result if nothing is written to it.
  getDefaultAudioDevice(std::strcmp(name, "AudioDevice") == 0, buffer, sizeof buffer);
  return buffer;
}

// A key stored with another type than its own would never take effect again: its default
// replaces it.
void writeDefault(QVPreferences& store, TQVPreferenceKey const& key) {
  QVPreferenceType const stored = store.getValueType(key.name);
  // QVPreferenceNone means the key is absent, which is not a type conflict. An integer key stored
  // as text gives wrongType true and onlyIfMissing 0, so the default overwrites it; an absent key,
  // or one stored as an integer, gives onlyIfMissing 1.
  bool const wrongType = stored != QVPreferenceNone && stored != key.type;
  if (wrongType)
    QVLOG("settings: '%s' holds a %s where a %s belongs: its default applies", key.name, typeName(stored),
          typeName(key.type));
  int const onlyIfMissing = wrongType ? 0 : 1;
  if (key.type == QVPreferenceInt) {
    store.setValue(key.name, key.intDefault, onlyIfMissing, false, false);
  } else {
    // A null textDefault marks a default that has to be worked out on this machine.
    std::string const text = key.textDefault != nullptr ? key.textDefault : runtimeDefault(key.name);
    store.setValue(key.name, text.c_str(), onlyIfMissing, false, false);
  }
}

}  // namespace

int createPreferencesSystem(wxWindow*, char const* path) {
  if (appState().objects.preferences != nullptr) return 1;
  appState().objects.preferences = new QVPreferences(path, &preferenceChanged);
  setPreferencesOpener(&openPreferencesWindow);
  // The secret key and its keeper are registered before loadAll, so both are in place when the
  // file is read.
  appState().objects.preferences->markSecret("BroadcastPass");
  appState().objects.preferences->setSecretKeeper(&desktopSecretKeeper());
  if (preferenceEffects().scanAllSkins)
    preferenceEffects().scanAllSkins([](std::vector<std::string> const& keys) { scannedSkins() = keys; });
  appState().objects.preferences->loadAll(nullptr);
  // Each name must exist in the vocabulary, since the pointer is dereferenced without a check.
  for (char const* name : kPreferenceDefaultOrder) writeDefault(*appState().objects.preferences, *findPreferenceKey(name));
  return 1;
}

QVPreferencesDialog* openedPreferencesDialog() {
  if (appState().windows.preferencesDialog == nullptr && appState().objects.preferences != nullptr) createDialog();
  return appState().windows.preferencesDialog;
}

void destroyPreferencesSystem() {
  if (appState().windows.preferencesDialog != nullptr) {
    // Destroy() can put off deleting a top-level window until pending events are handled, so the
    // dialog may outlive the store and must let go of it first.
    appState().windows.preferencesDialog->setPreferencesObject(nullptr);
    appState().windows.preferencesDialog->Destroy();
    appState().windows.preferencesDialog = nullptr;
  }
  if (appState().objects.preferences != nullptr) {
    appState().objects.preferences->saveAll(nullptr);
    QVPreferences* store = appState().objects.preferences;
    // Cleared after the save but before the delete, so that code looking up the store meanwhile
    // finds null, not an object being destroyed.
    appState().objects.preferences = nullptr;
    delete store;
  }
}

void preferenceGuiControlChanged(void*, int windowId) {
  if (appState().windows.preferencesDialog == nullptr) return;
  if (windowId == 10171) {
    wxDirDialog chooser(mainFrameWindow(), wxString::FromUTF8(getTextName(kAddFolderTitleTextId).toStdString().c_str()),
                        wxEmptyString, wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    if (chooser.ShowModal() != wxID_OK) return;
    // SetValue sends a text-changed event, which ChangeValue would not.
    if (auto* field = dynamic_cast<wxTextCtrl*>(appState().windows.preferencesDialog->FindWindow(10170))) field->SetValue(chooser.GetPath());
  } else if (windowId == 10174) {
    wxString const filter = wxString::FromUTF8(getTextName(kAllSupportedFilesTextId).toStdString().c_str()) +
                            "|*.jpg;*.jpeg;*.png;*.mp4;*.mpg;*.m4v;*.avi;*.asf;*.wmv;*.m2v;*.mkv;*.flv;*.mpeg;*.divx;*.mov";
    // wxFD_CHANGE_DIR also moves the process's working directory to the chosen file's folder.
    wxFileDialog chooser(mainFrameWindow(), wxString::FromUTF8(getTextName(kAddFileTitleTextId).toStdString().c_str()),
                         wxEmptyString, wxEmptyString, filter, wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_CHANGE_DIR);
    if (chooser.ShowModal() != wxID_OK) return;
    // Written before the field changes, so whatever its text event sets off finds the background
    // already enabled. A cancelled chooser leaves both untouched.
    if (auto* preferences = appState().objects.preferences) preferences->setValue("KSRBackgroundEnabled", 1, 0, false, false);
    if (auto* field = dynamic_cast<wxTextCtrl*>(appState().windows.preferencesDialog->FindWindow(10173))) field->SetValue(chooser.GetPath());
  } else if (windowId == 10175) {
    if (preferenceEffects().showVideoOverlaysDialog) preferenceEffects().showVideoOverlaysDialog();
  } else if (windowId == 10127) {
    // Undoes the click's selection, so the MIDI list only displays.
    if (auto* list = dynamic_cast<wxListBox*>(appState().windows.preferencesDialog->FindWindow(10127))) list->DeselectAll();
  }
}

void openPreferencesWindow() {
  if (openedPreferencesDialog() == nullptr) return;
  // Centred once per run; later openings leave the window where the user moved it.
  static bool cfgShownForFirstTime = true;
  if (cfgShownForFirstTime) {
    appState().windows.preferencesDialog->CentreOnParent(wxBOTH);
    cfgShownForFirstTime = false;
  }
  // Refilled at each opening, as MIDI devices may have come or gone since the dialog was built.
  populateComboBox_MidiSelection(dynamic_cast<wxListBox*>(appState().windows.preferencesDialog->FindWindow(10127)));
  appState().windows.preferencesDialog->Show();
}

