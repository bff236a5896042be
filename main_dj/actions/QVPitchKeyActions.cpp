/*
 * Skin, script and controller actions enter through the handler table at the end; the short
 * wrappers there forward to functions that other code can also call directly. A pitch change
 * normally goes through the slider, whose handler sets the deck and writes the text, so slider,
 * deck and text stay together. Two pieces of shared state tie the functions together: a
 * slow-return flag for each deck of the pair, and the last key knob value of each deck. Decks and
 * controls are looked up at the moment of use, and a missing one usually means that step is
 * skipped.
 */
#include "main_dj/actions/QVPitchKeyActions.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "actions_dj/Translations.h"
#include "common/AppFolders.h"
#include "dsp/base/PitchKeyNames.h"
#include "dsp/deck/CSoundSource.h"
#include "dsp/live/CLiveInputSource.h"
#include "gui/QVDialogs.h"
#include "gui/QVMainThread.h"
#include "gui/QVPreferences.h"
#include "gui_nodes/QVNodeButton.h"
#include "gui_nodes/QVNodeManager.h"
#include "gui_nodes/QVNodeSliderKnob.h"
#include "gui_nodes/QVNodeText.h"
#include "main_dj/frame/QVAppGlobals.h"
#include "main_dj/engine/QVAudioEngine.h"
#include "main_dj/frame/QVControlWrites.h"
#include "main_dj/engine/QVDeckActionTargets.h"
#include "main_dj/frame/QVGuiTickState.h"
#include "main_dj/frame/QVSkinControls.h"
#include "main_dj/engine/QVEngineReads.h"
#include "main_dj/frame/QVAppState.h"

namespace {

constexpr int kKeyLockDecks = 4;

struct PitchControls {
  int pitch = GetActionIndex("deck_pitch");
  int pitchText = GetActionIndex("deck_pitch_tempo");
  int key = GetActionIndex("deck_pitch_key");
  int keyLabel = GetActionIndex("deck_pitch_key_label");
  int keyLock = GetActionIndex("deck_key_lock");
};

// Built on the first call rather than during static initialisation. If two threads arrive
// together, the language lets one build it while the other waits.
PitchControls const& pitchControls() {
  static PitchControls const c;
  return c;
}

// The setting's value, or `missing` when it is not stored.
int intSetting(char const* name, int missing) {
  int value = missing;
  if (appState().objects.preferences == nullptr || !appState().objects.preferences->getValue(name, value)) return missing;
  return value;
}

bool isPairDeck(int deck) { return deck >= 0 && deck < kTickDecks; }

// The index is not checked here: callers first pass isPairDeck or loop below kTickDecks. Nonzero
// stands for a slow return in progress.
std::atomic<int>& slowReset(int deck) { return guiTickState().slowResetPitch[deck]; }

bool isKeyKnobDeck(int deck) { return deck >= 0 && deck < static_cast<int>(std::size(appState().pitchKey.keyKnob)); }

void rememberKeyKnob(int deck, int value) {
  if (isKeyKnobDeck(deck)) appState().pitchKey.keyKnob[deck] = value;
}

QVNodeSliderKnob* pitchSlider(int deck) { return skinControlAs<QVNodeSliderKnob>(pitchControls().pitch, deck); }

// The slider's value-change handler applies the pitch; without a slider the deck takes it.
void setPitchSlider(int deck, int sliderValue) {
  // Both branches give the same pitch: slider value -120 reaches FDeck_Pitch, which negates it to
  // 120, and the fallback negates it itself.
  if (QVNodeSliderKnob* slider = pitchSlider(deck)) slider->SetPos(sliderValue, false);
  else onDeck(deck, [sliderValue](CSoundSource& d) { d.SetPitch(-sliderValue); });
}

// The key-shift warning is modal: it waits for the main thread, shown once per run.
void warnWithoutHighQualityStretch() {
  if (intSetting("HighQualityTimeStretch", 0) != 0) return;
  // The exchange returns the old flag, so just one caller gets past it even when both threads ask
  // at once. It comes after the setting test, so the one showing is not used up while high quality
  // stretch is on.
  if (appState().settings.hqTimepitchWarningDisplayed.exchange(true)) return;
  auto show = [] { showMessageDialog(getTextName(GetTextIndex("txt_please_enable_hq_time_pitch")), QVString()); };
  if (isMainThread()) show();
  else postToMainThread(show);
}

void FDeck_Pitch(int value, int, int deck, QVDrawNode*) {
  CSoundSource* const source = actionDeck(deck);
  if (source == nullptr) return;
  source->SetPitch(-value);
  QVNodeManager* const manager = skinNodeManager();
  bool const percent = manager == nullptr || !manager->getDontUsePercentOnPitch();
  if (auto* text = skinControlAs<QVNodeText>(pitchControls().pitchText, deck)) {
    text->setCaption(QVString::fromUtf8(pitchSliderText(value, percent)));
  }
}

// Taking hold of the slider ends a slow return, which would otherwise keep moving the pitch
// against the user's hand.
void FDeck_Pitch_Track(int, int, int deck, QVDrawNode*) {
  if (isPairDeck(deck)) slowReset(deck).store(0);
}

void resetPitchAction(int, int, int deck, QVDrawNode*) { FDeck_ResetPitch(deck); }
void bendDownClick(int, int, int deck, QVDrawNode*) { FDeck_BendDown_Click(deck); }
void bendDownUnClick(int, int, int deck, QVDrawNode*) { FDeck_BendDown_UnClick(deck); }
void bendUpClick(int, int, int deck, QVDrawNode*) { FDeck_BendUp_Click(deck); }
void bendUpUnClick(int, int, int deck, QVDrawNode*) { FDeck_BendUp_UnClick(deck); }

// Stores the raw knob value, not the rounded shift, because the stepper buttons count on from it.
// The label comes last since it reads the shift back from the deck.
void FDeck_PitchKey(int value, int, int deck, QVDrawNode*) {
  rememberKeyKnob(deck, value);
  onDeck(deck, [value](CSoundSource& d) { d.SetPitchKey(keyShiftCents(value, intSetting("KeyStepperSemitone", 0))); });
  UpdatePitchKeyLabel(deck);
}

void FDeck_PitchKey_Track(int, int, int, QVDrawNode*) { warnWithoutHighQualityStretch(); }

void FDeck_PitchKey_StepAdjust(int, int tag, int deck, QVDrawNode*) {
  warnWithoutHighQualityStretch();
  // Steps are in knob units of 25 cents. With tag 1, setting 3 moves 1 unit (25 cents), setting 2
  // moves 2 (50 cents) and setting 1 moves 4 (100 cents). With another setting the buttons leave
  // the knob alone.
  int step = 0;
  switch (intSetting("KeyStepperSemitone", 0)) {
    case 3: step = tag; break;
    case 2: step = 2 * tag; break;
    case 1: step = 4 * tag; break;
    default: return;
  }
  // The knob's value-change handler sets the deck's key shift.
  if (auto* knob = skinControlAs<QVNodeSliderKnob>(pitchControls().key, deck))
    knob->SetPos(deckKeyKnobPosition(deck) + step, false);
}

// The partner of a deck in its pair: 0 and 1, 2 and 3.
int pairPartner(int deck) { return deck ^ 1; }

void matchAction(int, int, int deck, QVDrawNode*) { FDeck_Match(deck, pairPartner(deck)); }
void syncAction(int, int, int deck, QVDrawNode*) { FDeck_Sync(deck, pairPartner(deck)); }
// Pressed on deck 0 this does nothing, as alignDeck refuses a deck paired with itself;
// FDeck_SyncToB does the same for deck 1.
void FDeck_SyncToA(int, int, int deck, QVDrawNode*) { FDeck_Sync(deck, 0); }
void FDeck_SyncToB(int, int, int deck, QVDrawNode*) { FDeck_Sync(deck, 1); }

// Only stores the setting; the deck, its live input and the button are switched by setKeyLock.
void FDeck_KeyLock(int value, int, int deck, QVDrawNode*) {
  static char const* const kKeys[kKeyLockDecks] = {"KeyLockA", "KeyLockB", "KeyLockC", "KeyLockD"};
  if (deck < 0 || deck >= kKeyLockDecks || appState().objects.preferences == nullptr) return;
  appState().objects.preferences->setValue(kKeys[deck], value != 0 ? 1 : 0, 0, false, false);
}

void FToggleTimeMode(int, int, int, QVDrawNode*) {
  if (appState().objects.preferences == nullptr) return;
  appState().objects.preferences->setValue("RemainingTime", appState().settings.elapsedTimeDisplaysRemain ? 0 : 1, 0, false, false);
}

// Both match and sync: the deck call, then the slider follows the resulting pitch.
template <int (CSoundSource::*Align)(CSoundSource*)>
void alignDeck(int deck, int other) {
  if (deck == other || !isPairDeck(deck) || !isPairDeck(other)) return;
  CSoundSource* const source = actionDeck(deck);
  CSoundSource* const partner = actionDeck(other);
  if (source == nullptr || partner == nullptr) return;
  // Both decks' slow returns are stopped, not just this one's: a partner still gliding to 0 would
  // drift away from the tempo just matched.
  for (int d = 0; d < kTickDecks; ++d) slowReset(d).store(0);
  (source->*Align)(partner);
  // Read after the align call, so the slider shows the pitch the deck ended up with.
  setPitchSlider(deck, -source->GetPitch());
}

// A bend press waits out a slow reset; its release always reaches the deck.
template <void (CSoundSource::*Bend)(), bool kPress>
void bendDecks(int deck) {
  // A deck number that is neither -1 nor in the pair matches no pass of the loop, so nothing
  // happens.
  for (int d = 0; d < kTickDecks; ++d) {
    if (deck != -1 && deck != d) continue;
    // Only presses are held back. If a slow return starts between press and release, the release
    // must still get through or the bend would stay on.
    if (kPress && slowReset(d).load() != 0) continue;
    onDeck(d, [](CSoundSource& s) { (s.*Bend)(); });
  }
}

}  // namespace

// The minus sign sits in the format because integer division loses it: slider 50 gives whole 0 and
// hundredths 50, printed as "-0.50". Slider -5 prints as "0.05".
std::string pitchSliderText(int sliderValue, bool withPercent) {
  char text[32];
  int const whole = std::abs(sliderValue) / 100;
  int const hundredths = std::abs(sliderValue % 100);
  std::snprintf(text, sizeof text, sliderValue > 0 ? "-%d.%02d" : "%d.%02d", whole, hundredths);
  return std::string(text) + (withPercent ? "%" : "");
}

int deckPitchSliderPosition(int deck) {
  CSoundSource* const source = actionDeck(deck);
  if (source == nullptr) return 0;
  return pitchSliderPositionOf(source->state());
}

int deckKeyKnobPosition(int deck) { return isKeyKnobDeck(deck) ? appState().pitchKey.keyKnob[deck].load() : 0; }

void resetKeyKnobs() {
  for (auto& knob : appState().pitchKey.keyKnob) knob = 0;
}

// Dividing before multiplying snaps the knob to whole steps, towards zero. Knob 7 gives 150 cents
// with setting 2, 100 with setting 1 and 175 otherwise; knob -7 gives the same sizes negated.
int keyShiftCents(int knobValue, int stepperSetting) {
  if (stepperSetting == 2) return knobValue / 2 * 50;
  if (stepperSetting == 1) return knobValue / 4 * 100;
  return knobValue * 25;
}

// Shows the shift in semitones: -150 cents with key "Am" becomes "-1.50 (Am)". The sign is taken
// apart from the size, so -50 prints "-0.50" and does not lose its minus.
std::string pitchKeyLabelText(int cents, char const* keyName) {
  bool const named = keyName != nullptr && keyName[0] != '\0' && keyName[0] != ' ';
  char const sign = cents < 0 ? '-' : '+';
  int const size = std::abs(cents);
  char text[64];
  // The unnamed format has no %s, so its spare empty argument is ignored, and a null name never
  // reaches snprintf.
  if (cents == 0) std::snprintf(text, sizeof text, named ? "= (%s)" : "=", named ? keyName : "");
  else if (named) std::snprintf(text, sizeof text, "%c%d.%02d (%s)", sign, size / 100, size % 100, keyName);
  else std::snprintf(text, sizeof text, "%c%d.%02d", sign, size / 100, size % 100);
  return text;
}

void FDeck_ResetPitch(int deck) {
  if (!isPairDeck(deck)) return;
  // The first press with the setting on only raises the flag; a second press during the glide
  // finds it set and falls to the branch that jumps to 0.
  if (slowReset(deck).load() == 0 && intSetting("UseSlowPitchReset", 0) != 0) {
    slowReset(deck).store(1);
  } else {
    slowReset(deck).store(0);
    setPitchSlider(deck, 0);
  }
  onDeck(deck, [](CSoundSource& d) { d.CancelBends(); });
}

void FDeck_Match(int deck, int other) { alignDeck<&CSoundSource::MatchDeckToOtherDeck>(deck, other); }
void FDeck_Sync(int deck, int other) { alignDeck<&CSoundSource::SyncDeckToOtherDeck>(deck, other); }

void FDeck_BendDown_Click(int deck) { bendDecks<&CSoundSource::BendDown_Click, true>(deck); }
void FDeck_BendDown_UnClick(int deck) { bendDecks<&CSoundSource::BendDown_UnClick, false>(deck); }
void FDeck_BendUp_Click(int deck) { bendDecks<&CSoundSource::BendUp_Click, true>(deck); }
void FDeck_BendUp_UnClick(int deck) { bendDecks<&CSoundSource::BendUp_UnClick, false>(deck); }

void UpdatePitchKeyLabel(int deck) {
  CSoundSource* const source = actionDeck(deck);
  if (source == nullptr) return;
  // Zeroed so that the name reads as empty, and the label omits the brackets, if nothing is
  // written into it.
  char name[16] = {};
  getPitchKeyNameForUI(source->GetCurrentKeyIndex(), name, false, false);
  if (auto* label = skinControlAs<QVNodeText>(pitchControls().keyLabel, deck)) {
    label->setCaption(QVString::fromUtf8(pitchKeyLabelText(int(source->GetPitchKey()), name)));
  }
}

// The remembered value and the deck are set directly, so the reset also works with a skin that has
// no key knob. The label follows the deck call because it shows the deck's own shift.
void resetKeyShift(int deck) {
  rememberKeyKnob(deck, 0);
  controlwrites::setKnobPosition(pitchControls().key, deck, 0, false);
  onDeck(deck, [](CSoundSource& d) { d.SetPitchKey(0); });
  UpdatePitchKeyLabel(deck);
}

void setKeyLock(int deck, int on) {
  CSoundSource* const source = actionDeck(deck);
  if (source == nullptr) return;
  source->SetMasterTempo(on);
  // The live input takes its state over from the deck, so the deck must be switched first.
  appState().objects.audioEngine->deckInput(deck).UpdateMasterTempoStateFromOriginalSource();
  if (auto* button = skinControlAs<QVNodeButton>(pitchControls().keyLock, deck)) button->setSwitched(on != 0, false);
}

// The header's extern declaration gives this const array external linkage; without that include it
// would be private to this file and its users would not link.
TQVActionHandlerEntry const kPitchKeyHandlers[] = {
    {"FDeck_Pitch", QVHandlerForm::Action, {&FDeck_Pitch}},
    {"FDeck_Pitch_Track", QVHandlerForm::Action, {&FDeck_Pitch_Track}},
    {"FDeck_ResetPitch", QVHandlerForm::Action, {&resetPitchAction}},
    {"FDeck_BendDown_Click", QVHandlerForm::Action, {&bendDownClick}},
    {"FDeck_BendDown_UnClick", QVHandlerForm::Action, {&bendDownUnClick}},
    {"FDeck_BendUp_Click", QVHandlerForm::Action, {&bendUpClick}},
    {"FDeck_BendUp_UnClick", QVHandlerForm::Action, {&bendUpUnClick}},
    {"FDeck_PitchKey", QVHandlerForm::Action, {&FDeck_PitchKey}},
    {"FDeck_PitchKey_Track", QVHandlerForm::Action, {&FDeck_PitchKey_Track}},
    {"FDeck_PitchKey_StepAdjust", QVHandlerForm::Action, {&FDeck_PitchKey_StepAdjust}},
    {"FDeck_Match", QVHandlerForm::Action, {&matchAction}},
    {"FDeck_Sync", QVHandlerForm::Action, {&syncAction}},
    {"FDeck_SyncToA", QVHandlerForm::Action, {&FDeck_SyncToA}},
    {"FDeck_SyncToB", QVHandlerForm::Action, {&FDeck_SyncToB}},
    {"FDeck_KeyLock", QVHandlerForm::Action, {&FDeck_KeyLock}},
    {"FToggleTimeMode", QVHandlerForm::Action, {&FToggleTimeMode}},
};
int const kPitchKeyHandlerCount = static_cast<int>(std::size(kPitchKeyHandlers));
