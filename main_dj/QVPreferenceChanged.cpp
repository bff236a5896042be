// The change handler: every write of a setting, from anywhere, takes effect here.
#include <wx/stattext.h>
#include <wx/tooltip.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "actions_dj/ActionVocabulary.h"
#include "actions_dj/Translations.h"
#include "common/FileUtils.h"
#include "common/QVSharedSlot.h"
#include "database/QVDatabase.h"
#include "dsp/deck/CSoundSource.h"
#include "dsp/mixer/CQVMixer.h"
#include "gui/QVDialogs.h"
#include "gui/QVMainThread.h"
#include "gui_nodes/QVNodeButton.h"
#include "gui_nodes/QVNodeManager.h"
#include "gui_nodes/QVNodePlaylist.h"
#include "gui_nodes/QVNodeSliderKnob.h"
#include "gui_nodes/QVNodeText.h"
#include "main_dj/frame/QVAppGlobals.h"
#include "main_dj/engine/QVAudioEngine.h"
#include "main_dj/actions/QVCrossfaderCurve.h"
#include "main_dj/actions/QVTrackLoadingActions.h"
#include "main_dj/frame/QVAppState.h"
#include "main_dj/QVAudioSettings.h"
#include "main_dj/QVPreferenceEffects.h"
#include "main_dj/QVPreferencesSystem.h"
#include "soundio/QVAudioMultiOutput.h"

namespace {

// Slider limits in hundredths of a percent, indexed by step - 1: step 2 is 800, shown as 8%. The
// order must match the texts in pitchRangeText.
constexpr int kPitchRanges[] = {400, 800, 1600, 2400, 3200, 5000};

// Toolkit work runs now on the main thread, else later there, in the order posted.
void onMainThread(std::function<void()> work) {
  // On the main thread the work is finished when this returns; from another thread the caller goes
  // on before it has run. The work must therefore own what it captures and not refer to the
  // caller's locals.
  if (isMainThread())
    work();
  else
    postToMainThread(std::move(work));
}

// The text is taken by value and moved into the task, so it lives until the label is set even when
// the task is posted.
void setDialogText(int id, std::string text) {
  onMainThread([id, text = std::move(text)] {
    // Tested when the task runs, not when it is posted, because the dialog can close in between.
    if (appState().windows.preferencesDialog == nullptr) return;
    if (auto* label = dynamic_cast<wxStaticText*>(appState().windows.preferencesDialog->FindWindow(id)))
      label->SetLabel(wxString::FromUTF8(text.c_str()));
  });
}

// Finds the skin's node for an action name and deck through the action table's slot. Null without
// the manager hook or a manager, as when no skin side is attached.
QVDrawNode* node(char const* action, int deck = 0) {
  QVNodeManager* manager = preferenceEffects().nodeManager ? preferenceEffects().nodeManager() : nullptr;
  if (manager == nullptr) return nullptr;
  return manager->tableNode(GetActionNodeSlot(GetActionIndex(action), deck));
}

template <typename T>
T* nodeAs(char const* action, int deck = 0) {
  // A missing node and a node of another class both come out as null, so callers need just one
  // test before use.
  return dynamic_cast<T*>(node(action, deck));
}

void setButton(char const* action, bool on, int deck = 0) {
  if (auto* button = nodeAs<QVNodeButton>(action, deck)) button->setSwitched(on, false);
}

// Checks for the engine but not the index, which must be within 0 to kDecks - 1.
CSoundSource* deck(int index) {
  auto* audioEngine = appState().objects.audioEngine;
  return audioEngine != nullptr ? &audioEngine->deck(index) : nullptr;
}

// Without an engine this does nothing; the callback runs on the calling thread, before the
// function returns.
void forBothDecks(std::function<void(CSoundSource&)> const& apply) {
  for (int d = 0; d < QVAudioEngine::kDecks; ++d)
    if (CSoundSource* source = deck(d)) apply(*source);
}

// An empty deck does not count as playing, whatever its play state says, because the length is
// tested too.
bool deckPlays(int index) {
  CSoundSource* source = deck(index);
  return source != nullptr && source->GetLength() > 0 && source->isPlaying();
}

void notifyControllers(char const* name, int value) {
  if (preferenceEffects().controllerNotification) preferenceEffects().controllerNotification(name, -1, value);
}

// The dialog's words beside its sliders; false for a key without one.
bool showDialogText(std::string const& key, int value) {
  // The result says whether the key belongs here, not whether a label changed: a step without a
  // text still returns true.
  if (key == "AutoMixFadeTime") {
    setDialogText(10056, autoMixFadeTimeText(value));
  } else if (key == "AutoMixLimitTrack") {
    setDialogText(10059, autoMixLimitTrackText(value));
  } else if (key == "PitchRange") {
    setDialogText(10062, pitchRangeText(value));
  } else if (key == "CutoffFilter") {
    setDialogText(10065, cutoffFilterText(value));
  } else if (key == "KeyStepperSemitone") {
    // A null text leaves the old label standing, unlike pitchRangeText and cutoffFilterText, whose
    // empty string clears it.
    if (char const* text = keyStepperText(value)) setDialogText(10068, text);
  } else if (key == "SamplerMode") {
    if (char const* text = samplerModeText(value)) setDialogText(10074, text);
  } else if (key == "CrossfaderCurve") {
    setDialogText(10071, getTextName(crossfaderCurveTextId(value)).toStdString());
  } else {
    return false;
  }
  return true;
}

// The general choices and the automatic mix.
bool applyGeneral(std::string const& key, int value, bool fromDialog) {
  if (key == "AutoMixOn") {
    setButton("autodj", value != 0);
    // The mix is started just when both decks are idle. If either one plays, switching on changes
    // the button and tells the controllers, and the running track is left alone.
    if (value != 0 && !deckPlays(0) && !deckPlays(1) && preferenceEffects().startAutoMix)
      preferenceEffects().startAutoMix();
    notifyControllers("autoDj", value);
  } else if (key == "PitchRange") {
    // This branch and those of CutoffFilter and CrossfaderCurve must stay ahead of the
    // showDialogText test below, which also claims their keys and would skip the work on the nodes
    // and mixer.
    updatePitchRangeFromSettings(0);
    updatePitchRangeFromSettings(1);
    showDialogText(key, value);
    notifyControllers("pitchRange", value);
  } else if (key == "CutoffFilter") {
    updateCutoffFilterModeForAllDecks();
    showDialogText(key, value);
  } else if (key == "CrossfaderCurve") {
    if (auto* audioEngine = appState().objects.audioEngine) audioEngine->mixer().SetCrossfaderCurveStartPoint(value, false);
    showDialogText(key, value);
    if (auto* text = nodeAs<QVNodeText>("cf_curve_val")) text->setCaption(getTextName(crossfaderCurveTextId(value)));
    if (auto* knob = nodeAs<QVNodeSliderKnob>("cf_curve")) knob->SetPos(value, false);
    showCrossfaderCurve(value);
  } else if (showDialogText(key, value)) {
    // the other sliders' words: nothing else follows them
  } else if (key == "Random") {
    setButton("random", value != 0);
  } else if (key == "RemainingTime") {
    appState().settings.elapsedTimeDisplaysRemain = value;
  } else if (key == "ShowHints") {
    // The toolkit's tooltips are switched on the main thread; the skin's own hints are set
    // directly on the writing thread.
    onMainThread([on = value != 0] { wxToolTip::Enable(on); });
    QVNodeManager* manager = preferenceEffects().nodeManager ? preferenceEffects().nodeManager() : nullptr;
    if (manager != nullptr) manager->setShowHints(value != 0);
  } else if (key == "SearchInMiddleOfWords") {
    QVDatabase::getInstance()->setSearchInMiddleOfWords(value != 0);
  } else if (key == "DisablePulselocker") {
    // A non-zero value takes the plugin out of a present browser at once. Nothing here puts it
    // back, so going back to zero needs a restart.
    if (value != 0) {
      if (QVDrawNode* browser = node("browser"); browser != nullptr && preferenceEffects().removeBrowserPlugin)
        preferenceEffects().removeBrowserPlugin(browser, 2);
    } else if (fromDialog) {
      // Limited to changes made in the dialog, so that loading the settings does not raise a
      // message box.
      onMainThread([] { showMessageDialog("You must restart the app before this setting will take effect", ""); });
    }
  } else {
    return false;
  }
  return true;
}

// Engine switches.
bool applyEngine(std::string const& key, int value) {
  bool const on = value != 0;
  if (key == "DisableCrossfaderAndVolumes") {
    // The setting says "disable" and the mixer call says "enable", hence the inversion: a non-zero
    // value passes 0.
    if (auto* audioEngine = appState().objects.audioEngine) audioEngine->mixer().SetEnableCrossfaderAndVolume(on ? 0 : 1);
  } else if (key == "Limiter") {
    setButton("limiter", on);
    if (QVAudioMultiOutput* out = settingsAudioOutput()) out->setLimiter(on);
  } else if (key == "KeyLockA" || key == "KeyLockB") {
    if (preferenceEffects().setKeyLock) preferenceEffects().setKeyLock(key == "KeyLockA" ? 0 : 1, value);
  } else if (key == "UseSlipModeForLoops") {
    for (int d = 0; d < QVAudioEngine::kDecks; ++d) {
      if (CSoundSource* source = deck(d)) source->setLoopMode(on ? 1 : 0);
      setButton("deck_loop_mode", on, d);
      // Controllers are told once, on the first pass, since the one setting covers both the decks
      // and their buttons.
      if (d == 0) notifyControllers("loopMode", value);
    }
  } else if (key == "DetectMusicalKey") {
    forBothDecks([on](CSoundSource& d) { d.setDetectMusicalKey(on); });
    if (preferenceEffects().setBatchDetectMusicalKey) preferenceEffects().setBatchDetectMusicalKey(on);
  } else if (key == "UseOldBpmDetection") {
    forBothDecks([on](CSoundSource& d) { d.setOldBpmDetectionMode(on); });
    // The decks get the mode directly. The flag carries no mode: it is raised for switching on and
    // off alike, so whoever reads it must fetch the setting.
    appState().settings.updateBatchAudioDetection.store(true);
  } else if (key == "UseAutoCueing") {
    forBothDecks([on](CSoundSource& d) { d.setAutoCueEnabled(on); });
  } else if (key == "UseSoftAutoCueDetection") {
    // Switching off sets the normal thresholds again instead of leaving the soft ones in the
    // decks.
    forBothDecks([on](CSoundSource& d) {
      if (on)
        d.setAutoCueDetectParams(true, kSoftAutoCueInDb, kSoftAutoCueOutDb);
      else
        d.setAutoCueDetectParams(false, kAutoCueInDb, kAutoCueOutDb);
    });
  } else {
    return false;
  }
  return true;
}

// Library views and video.
bool applyViews(std::string const& key, int value, char const* text, bool fromDialog) {
  // The position in this array is the node number given to expandBrowserNode, so the order must
  // not change; the loop bound of 5 has to follow the array's length.
  static char const* const kBrowserNodes[] = {"BrowserExpandedUserLists", "BrowserExpandediTunes",
                                              "BrowserExpandedFavorites", "BrowserExpandedExplorer",
                                              "BrowserExpandedPulselocker"};
  for (int n = 0; n < 5; ++n) {
    if (key != kBrowserNodes[n]) continue;
    if (QVDrawNode* browser = node("browser"); browser != nullptr && preferenceEffects().expandBrowserNode)
      preferenceEffects().expandBrowserNode(browser, n, value != 0);
    // The key is claimed even without a browser, so the later groups are not searched for it.
    return true;
  }
  if (key == "UserInterfaceFontAdjust") {
    for (char const* view : {"playlist", "sidelist"})
      if (auto* list = nodeAs<QVNodePlaylist>(view)) list->adjustFont(value, false);
  } else if (key == "UserInterfaceDisplayModeCurrentList") {
    if (auto* list = nodeAs<QVNodePlaylist>("playlist")) list->setDisplayMode(value);
  } else if (key == "UserInterfaceDisplayModeSideList") {
    if (auto* list = nodeAs<QVNodePlaylist>("sidelist")) list->setDisplayMode(value);
  } else if (key == "VideoEnabled") {
    // The value is stored at any time, but the window is touched only once loading is complete; a
    // value written during start-up just waits here.
    appState().settings.videoMixingWindow = value;
    if (appState().lifecycle.completelyLoaded.load() != 0)
      onMainThread([on = value != 0] {
        // The hooks are tested when the task runs, as the video window may have come or gone since
        // it was posted.
        QVPreferenceEffects& e = preferenceEffects();
        if (e.hasVideoWindow && e.hasVideoWindow() && e.showVideoWindow) e.showVideoWindow(on);
      });
  } else if (key == "LinkVideoFolder") {
    refreshLinkVideoFiles(QVString::fromUtf8(text));
  } else if (key == "KSRBackgroundEnabled" || key == "KSRBackgroundFile") {
    // The key is claimed in any case, but the singers' list is refreshed only for a change made in
    // the dialog.
    if (fromDialog && preferenceEffects().refreshKaraokeSingersList) preferenceEffects().refreshKaraokeSingersList();
  } else {
    return false;
  }
  return true;
}

// The branches that read the dialog's lists run whole on the main thread, in write order.
bool applyDevicesAndSkin(std::string const& key, char const* text, bool fromLoad) {
  if (key == "AudioDevice") {
    // The text is copied into the task: the caller's pointer need not last until a posted task
    // runs.
    onMainThread([value = std::string(text), fromLoad] { applyAudioDeviceSetting(value, fromLoad); });
  } else if (key == "AudioDevice2") {
    onMainThread([] { applySecondAudioDeviceSetting(); });
  } else if (key == "ALatency") {
    onMainThread([] { applyLatencySetting(); });
  } else if (key == "UserInterface") {
    onMainThread([value = std::string(text)] {
      if (preferenceEffects().loadSkin) preferenceEffects().loadSkin(value);
    });
  } else {
    return false;
  }
  return true;
}

}  // namespace

// Runs on the writing thread and offers the key to the groups in turn until one claims it; toolkit
// work is passed on through onMainThread. A key that no group and no routing setter knows has no
// effect beyond the dialog's refresh.
void preferenceChanged(void*, char const* key, QVPreferenceType, int intValue, float, char const* textValue,
                       bool fromDialog, bool fromLoad) {
  if (key == nullptr) return;
  // Branches below build a std::string from the text, which a null pointer does not allow.
  if (textValue == nullptr) textValue = "";
  // A change from the dialog is not echoed back to it, as its control already shows the value;
  // other writes update the control.
  if (!fromDialog)
    onMainThread([name = std::string(key)] {
      if (auto* preferencesDialog = appState().windows.preferencesDialog) preferencesDialog->preferenceHasChanged(name.c_str());
    });
  std::string const name(key);
  // The || chain stops at the first group that returns true, so a key handled in two groups would
  // take effect in the first alone.
  if (applyGeneral(name, intValue, fromDialog) || applyEngine(name, intValue) ||
      applyViews(name, intValue, textValue, fromDialog) || applyDevicesAndSkin(name, textValue, fromLoad))
    return;
  // Routing keys come last and are applied right here on the writing thread.
  if (applyRoutingSetting(key, intValue)) {
    // The key's position in kRoutingKeys. The lambda compares the text, not the pointers, since
    // the caller's key may be a different copy of the name.
    int const index = static_cast<int>(std::find_if(std::begin(kRoutingKeys), std::end(kRoutingKeys),
                                                    [&](char const* k) { return name == k; }) -
                                       std::begin(kRoutingKeys));
    // Keys 0 to 4 also need the follow-up on the main thread; for the later ones the setter is the
    // whole effect.
    if (index <= 4) onMainThread([] { audioRoutingChanged(); });
  }
}

// Fills a newly built dialog from the store without applying any setting again: first the bound
// controls, then the words beside the sliders, then the audio controls. It touches the dialog
// directly, so it belongs on the main thread.
void showPreferencesInDialog() {
  if (appState().windows.preferencesDialog == nullptr || appState().objects.preferences == nullptr) return;
  for (auto const& binding : appState().windows.preferencesDialog->bindings()) appState().windows.preferencesDialog->preferenceHasChanged(binding.first.c_str());
  for (TQVPreferenceKey const& key : kPreferenceKeys) {
    int value = 0;
    // Keys without words are passed in as well; showDialogText returns false for them and changes
    // nothing. A key with no stored value keeps the label it was built with.
    if (key.type == QVPreferenceInt && appState().objects.preferences->getValue(key.name, value)) showDialogText(key.name, value);
  }
  showAudioSettingsInDialog();
}

// Sets the deck's pitch slider to a symmetric range in hundredths of a percent: step 1 gives -400
// to 400. Without such a slider in the skin it does nothing.
void updatePitchRangeFromSettings(int deckIndex) {
  auto* slider = nodeAs<QVNodeSliderKnob>("deck_pitch", deckIndex);
  if (slider == nullptr) return;
  int step = 0;
  // A missing store or value is treated as step 0, which pitchRangeLimit turns into its default of
  // 1600.
  int const range = appState().objects.preferences != nullptr && appState().objects.preferences->getValue("PitchRange", step) ? pitchRangeLimit(step)
                                                                                        : pitchRangeLimit(0);
  slider->SetMin(-range);
  slider->SetMax(range);
}

void updateCutoffFilterModeForAllDecks() {
  if (!preferenceEffects().nodeManager || preferenceEffects().nodeManager() == nullptr) return;
  // The knobs are centred before the limits change. Zero lies in all three possible ranges, so no
  // knob is left holding a position that the new range excludes.
  for (int d = 0; d < QVAudioEngine::kDecks; ++d)
    if (auto* knob = nodeAs<QVNodeSliderKnob>("deck_cutoff_filter", d)) knob->SetPos(0, false);
  // The full range stands for mode 2, for a missing setting and for unknown modes. Mode 1 cuts it
  // to -64 to 0 and mode 3 to 0 to 63, so just one side of the knob can be reached.
  int lo = -64, hi = 63, mode = 0;
  if (appState().objects.preferences != nullptr && appState().objects.preferences->getValue("CutoffFilter", mode)) {
    if (mode == 1) hi = 0;
    if (mode == 3) lo = 0;
  }
  for (int d = 0; d < QVAudioEngine::kDecks; ++d) {
    if (auto* knob = nodeAs<QVNodeSliderKnob>("deck_cutoff_filter", d)) {
      knob->SetMin(lo);
      knob->SetMax(hi);
    }
  }
}

// Rebuilds the whole list from the folder's direct entries. An empty name or a folder that cannot
// be searched gives an empty list, so files of the previous folder never linger.
void refreshLinkVideoFiles(QVString const& folder) {
  std::vector<QVString> files;
  std::string const dir = folder.toStdString();
  void* handle = nullptr;
  QVString name;
  bool isFolder = false;
  if (!dir.empty() && findFirst(QVString::fromUtf8(dir), "*", &handle, &name, &isFolder)) {
    // Adds the slash only if it is missing: "/clips" and "/clips/" both give "/clips/".
    std::string const prefix = dir.back() == '/' ? dir : dir + "/";
    do {
      // In a do-while loop, continue jumps to the findNext condition, so the search moves on past
      // the folder.
      if (isFolder) continue;  // "x.mp4" may be a folder: never listed
      QVString const path = QVString::fromUtf8(prefix + name.toStdString());
      if (QVDatabase::getFileMediaType(path) == 1) files.push_back(path);
    } while (findNext(handle, &name, &isFolder));
    // Inside the block because there is a search to close only after findFirst has succeeded.
    findClose(handle);
  }
  setLinkVideoFiles(std::move(files));
  // The old position counted in the list just replaced, so the cursor starts again at the first
  // file.
  appState().lists.linkVideoFilesCursorPos = 0;
}

// The value is in tenths of a second: 125 gives "12.5s" and 7 gives "0.7s".
std::string autoMixFadeTimeText(int tenths) {
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "s";
}

// The value is in half minutes. 0 means no limit, and 1 has its own text to avoid "0m30s".
std::string autoMixLimitTrackText(int units) {
  if (units == 0) return "no limit";
  if (units == 1) return "30s";
  // For 5 units, 5 / 2 is 2 minutes and the remainder 1 * 30 is 30 seconds: "2m30s". An even count
  // such as 4 gives "2m0s".
  return std::to_string(units / 2) + "m" + std::to_string(units % 2 * 30) + "s";
}

// Steps count from 1. Outside 1 to 6 the text is empty, while pitchRangeLimit still returns a
// usable range.
std::string pitchRangeText(int step) {
  static char const* const kTexts[] = {"4%", "8%", "16%", "24%", "32%", "50%"};
  return step >= 1 && step <= 6 ? kTexts[step - 1] : "";
}

std::string cutoffFilterText(int mode) {
  // The doubled ampersand is for the label control, which takes a single one as a shortcut mark
  // and shows two as one.
  static char const* const kTexts[] = {"LowPass", "LowPass && HighPass", "HighPass"};
  return mode >= 1 && mode <= 3 ? kTexts[mode - 1] : "";
}

// Null outside 1 to 3, which showDialogText takes as a sign to leave the label alone.
char const* keyStepperText(int step) {
  static char const* const kTexts[] = {"Full semitone", "Half semitone", "Quarter semitone"};
  return step >= 1 && step <= 3 ? kTexts[step - 1] : nullptr;
}

// Counts from 0, unlike the other choices here, so the mode is the index itself.
char const* samplerModeText(int mode) {
  static char const* const kTexts[] = {"Normal", "Stutter", "Instant"};
  return mode >= 0 && mode <= 2 ? kTexts[mode] : nullptr;
}

// Splits the curve's value into three named zones: up to 29, 30 to 70, and 71 upwards. The
// dialog's label and the skin's text both use it, so the two agree.
int crossfaderCurveTextId(int value) { return value <= 29 ? 158 : value >= 71 ? 160 : 159; }

// An unknown step falls back to 1600, the same range as step 3, so the slider never ends up with
// an empty range.
int pitchRangeLimit(int step) { return step >= 1 && step <= 6 ? kPitchRanges[step - 1] : 1600; }
