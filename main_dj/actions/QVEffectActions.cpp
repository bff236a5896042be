/*
 * Turns effect buttons, knobs, lists and X-Y pad moves into calls on a deck's channel strip, and
 * keeps the on-screen controls in step. An action's tag names an effect by the strip's id, which
 * is first turned into a row of kInternalFx; the row then gives the control names, and the same
 * row of internalFx the labels. The effects' own knobs write to the strip, store their value text
 * and then refresh the two generic slots. A generic slot holds only a row number in currentFxBank
 * and mirrors that row's controls; turning its knobs moves the row's own knob. The pad writes to
 * the strip directly, using the rows in fxSelectedX and fxSelectedY.
 */
#include "main_dj/actions/QVEffectActions.h"

#include <wx/menu.h>

#include <cmath>
#include <string>

#include "actions_dj/ActionVocabulary.h"
#include "actions_dj/Translations.h"
#include "common/QVLogging.h"
#include "common/QVStringWx.h"
#include "dsp/mixer/CQVMixerChannel.h"
#include "gui/QVDialogs.h"
#include "gui_nodes/QVNodeDropDown.h"
#include "main_dj/actions/QVActionBindingTable.h"
#include "main_dj/frame/QVActionControls.h"
#include "main_dj/frame/QVAppGlobals.h"
#include "main_dj/engine/QVAudioEngine.h"
#include "main_dj/frame/QVMoveSlider.h"
#include "main_dj/engine/QVNotifications.h"
#include "main_dj/frame/QVAppState.h"
#include "gui_nodes/video/QVVideoEffectNames.h"

using QVBinding::kInternalFx;
using QVBinding::kInternalFxCount;

// Read with the same row index as kInternalFx, so reordering one table alone would put another
// effect's labels and notifications on a control.
TQVInternalFxInfo const internalFx[kInternalFxCount] = {
    {"Resonance", "-", "fxCutoffLP"}, {"Resonance", "-", "fxCutoffHP"}, {"Speed", "Feed", "fxFlanger"},
    {"Speed", "Feed", "fxEcho"},      {"Speed", "-", "fxBeatwaw"},      {"Size", "Feed", "fxReverb"},
    {"-", "-", "fxBitCrusher"},       {"Speed", "-", "fxPan"},          {"Rate", "-", "fxDelay"},
    {"Speed", "Feed", "fxTremolo"},
};

namespace {

// These are row numbers, not the strip's effect ids, and they pass through validRow wherever they
// are used to reach a control.
constexpr int kFirstBankRow[2] = {2, 3};  // Flanger, Echo
constexpr int kFirstPadRowX = 2;          // Flanger
constexpr int kFirstPadRowY = 0;          // LP Cutoff

// The selections start as resetEffectSelections leaves them.
[[maybe_unused]] int const selectionsAtStart = (resetEffectSelections(), 0);

// Knobs and pad axes run from 0 to 1000, and dividing by this gives the strip's 0 to 1 range: 250
// becomes 0.25.
constexpr int kKnobMax = 1000;
constexpr int kGenericSlots = 2;
constexpr int kGenericDecks = 2;
// The values the pad's move handler receives: a press switches the effects on, a drag only moves
// the amounts, a release switches them off.
constexpr int kPadPress = 1;
constexpr int kPadDrag = -1;
constexpr int kPadRelease = 0;

// Null when there is no audio engine or the deck is out of range; the handlers then skip the strip
// but may still refresh the controls.
CQVMixerChannel* stripOf(int deck) {
  if (appState().objects.audioEngine == nullptr || deck < 0 || deck >= QVAudioEngine::kDecks) return nullptr;
  return &appState().objects.audioEngine->deckStrip(deck);
}

// Converts the strip's effect id into a table row by scanning effectId, since the two numbers need
// not agree. Gives -1 for an unknown id, so test the result before indexing.
int rowOfSlot(int slot) {
  for (int i = 0; i < kInternalFxCount; ++i) {
    if (kInternalFx[i].effectId == slot) return i;
  }
  return -1;
}

bool validRow(int row) { return row >= 0 && row < kInternalFxCount; }

// Integer division drops the tenths: 455 shows as 45%, 1000 as 100%.
QVString percentText(int knob) {
  QVString text;
  text.printf("%d%%", knob / 10);
  return text;
}

// Builds a generic control's name: slot 0 with "drywet" gives deck_fx1_drywet, and any other slot
// gives the deck_fx2_ name, so check the slot first.
std::string genericName(int slot, char const* suffix) {
  return std::string(slot == 0 ? "deck_fx1_" : "deck_fx2_") + suffix;
}

bool genericSlotExists(int slot, int deck) {
  return slot >= 0 && slot < kGenericSlots && deck >= 0 && deck < kGenericDecks;
}

// Both slots are refreshed because either one, or both, may be showing the effect that has just
// changed.
void refreshBothGenericSlots(int deck) {
  updateToggleEffectsControlsForBank(0, deck);
  updateToggleEffectsControlsForBank(1, deck);
}

// The parameter knobs: the strip's parameter, the row's value text; no notification.
using TParamSetter = void (CQVMixerChannel::*)(int, float);
// Shared by both parameter knobs, with the strip's setter passed as a member pointer. The value
// text has to be stored before the refresh at the end, because the generic slots copy that text.
void applyParam(int value, int slot, int deck, TParamSetter set, char const* textSuffix) {
  if (CQVMixerChannel* strip = stripOf(deck)) {
    (strip->*set)(slot, static_cast<float>(value) / kKnobMax);
    if (int const row = rowOfSlot(slot); row >= 0)
      setActionText(std::string(kInternalFx[row].button) + textSuffix, deck, percentText(value));
  }
  refreshBothGenericSlots(deck);
}

// The generic knobs drive the chosen row's own knob as a controller would.
using TRowKnob = char const* QVBinding::InternalFx::*;
// The member pointer picks which of the row's knob names to use: dryWet, param1 or param2. The
// strip is not touched here, so the row's own knob stays the one source for what the generic slot
// shows.
void moveRowKnob(int value, int slot, int deck, TRowKnob knob) {
  if (!genericSlotExists(slot, deck)) return;
  int const row = appState().effects.currentFxBank[slot][deck];
  if (!validRow(row)) return;
  // Scales 0..1000 to a controller's 0..127 with rounding: 250 gives 31.75 and so 32, 1000 gives
  // 127. Several neighbouring knob positions therefore land on the same step.
  int const midi = static_cast<int>(std::lrintf(static_cast<float>(value) * 127.0f / kKnobMax));
  utilFunc_MoveSlider(GetActionIndex(kInternalFx[row].*knob), deck, midi);
}

// Steps through the effect list and wraps at both ends: with ten items, next from 9 goes to 0 and
// previous from 0 goes to 9. An empty list is left alone, as there is nothing to wrap to.
void stepGenericChoice(int slot, int deck, int step) {
  if (!genericSlotExists(slot, deck)) return;
  QVNodeDropDown* list = actionDropDown(genericName(slot, "choose_fx"), deck);
  if (list == nullptr || list->getTotalItems() < 1) return;
  int const count = list->getTotalItems();
  int const i = list->getSelected();
  int next = i + step;
  // The test is for 0 or below, so stepping back with a selection of -1 also lands on the last
  // item.
  if (step < 0 && i <= 0) next = count - 1;
  if (step > 0 && next >= count) next = 0;
  list->setSelected(next, true);
}

// Unlike the generic slots' list this one does not wrap: a step past either end, or in an empty
// list, changes nothing.
void stepPadChoice(char const* listName, int deck, int step) {
  QVNodeDropDown* list = actionDropDown(listName, deck);
  if (list == nullptr) return;
  int const next = list->getSelected() + step;
  if (next >= 0 && next < list->getTotalItems()) list->setSelected(next, true);
}

void showDefaultSkinMessage(int, int, int, QVDrawNode*) {
  showMessageDialog("Please change to the default skin (user interface) if you need FX access", "Info");
}

void noEffectAction(int, int, int, QVDrawNode*) {}

// The row must be stored before the refresh, which reads it back from currentFxBank. A value that
// is not a row, such as -1, leaves the old choice in place.
void FAudioFX_OnChange(int value, int tag, int deck, QVDrawNode*) {
  if (!genericSlotExists(tag, deck) || !validRow(value)) return;
  appState().effects.currentFxBank[tag][deck] = value;
  updateToggleEffectsControlsForBank(tag, deck);
}

void OnButtonPress_DeckFX_Prev(int, int tag, int deck, QVDrawNode*) { stepGenericChoice(tag, deck, -1); }
void OnButtonPress_DeckFX_Next(int, int tag, int deck, QVDrawNode*) { stepGenericChoice(tag, deck, 1); }

// Switching works through the amount: on puts the generic dry/wet knob at 1000, off at 0, and a
// slot counts as on while its row's dry/wet is above 0.
void OnButtonPress_DeckFX_Toggle(int value, int tag, int deck, QVDrawNode*) {
  if (!genericSlotExists(tag, deck)) return;
  setActionKnobPos(genericName(tag, "drywet"), deck, value != 0 ? kKnobMax : 0, true);
}

void OnSliderTrack_DeckFX_DryWet(int value, int tag, int deck, QVDrawNode*) {
  moveRowKnob(value, tag, deck, &QVBinding::InternalFx::dryWet);
}
void OnSliderTrack_DeckFX_Param1(int value, int tag, int deck, QVDrawNode*) {
  moveRowKnob(value, tag, deck, &QVBinding::InternalFx::param1);
}
void OnSliderTrack_DeckFX_Param2(int value, int tag, int deck, QVDrawNode*) {
  moveRowKnob(value, tag, deck, &QVBinding::InternalFx::param2);
}

// A press at x 250, y 750 enables both effects with amounts 0.25 and 0.75. A drag passes change 0,
// so the effects are not enabled again on each move, and a release sets both amounts to 0 and
// disables them.
void FAudioPadFX_OnMove(int value, int x, int y, int, int, int deck, QVDrawNode*) {
  float const fx = static_cast<float>(x) / kKnobMax;
  float const fy = static_cast<float>(y) / kKnobMax;
  if (value == kPadPress) setXYeffect(deck, fx, fy, 1, 1);
  else if (value == kPadDrag) setXYeffect(deck, fx, fy, 0, 1);
  else if (value == kPadRelease) setXYeffect(deck, 0, 0, 1, 0);
}

// Tag 0 sets the X axis, any other tag the Y axis.
void FAudioPadFX_OnChange(int value, int tag, int deck, QVDrawNode*) {
  if (deck < 0 || deck >= 8 || !validRow(value)) return;
  std::atomic<int>& axis = tag == 0 ? appState().effects.fxSelectedX[deck] : appState().effects.fxSelectedY[deck];
  // Choosing the same effect again must not cut off a pad that is being held.
  if (axis == value) return;
  // The old pair is switched off before the new row is stored, because setXYeffect looks up the
  // effects from the current selections. The other way round, the replaced effect would stay
  // enabled.
  setXYeffect(deck, 0, 0, 1, 0);
  axis = value;
}

void OnButtonPress_DeckFXPrevX(int, int, int deck, QVDrawNode*) { stepPadChoice("deck_padfx_choose_px", deck, -1); }
void OnButtonPress_DeckFXNextX(int, int, int deck, QVDrawNode*) { stepPadChoice("deck_padfx_choose_px", deck, 1); }
void OnButtonPress_DeckFXPrevY(int, int, int deck, QVDrawNode*) { stepPadChoice("deck_padfx_choose_py", deck, -1); }
void OnButtonPress_DeckFXNextY(int, int, int deck, QVDrawNode*) { stepPadChoice("deck_padfx_choose_py", deck, 1); }

void FVideoFXOnChange(int value, int tag, int deck, QVDrawNode*) {
  QVLOG("FVideoFXOnChange param=%d, tag=%d, deck=%d", value, tag, deck);
  setVideoEffect(cfg_enable_video_opengl, deck, value, 0);
}

// The transition is not set per deck: the deck only reaches the log line.
void FVideoTransitionOnChange(int value, int tag, int deck, QVDrawNode*) {
  QVLOG("FVideoTransitionOnChange param=%d, tag=%d, deck=%d", value, tag, deck);
  setVideoTransition(cfg_enable_video_opengl, value);
}

}  // namespace

// Switching an effect by its button also moves its dry/wet to an end: any non-zero value gives
// 1000 and "100%", zero gives 0 and "0%". The generic slots are refreshed last so that they pick
// up the new knob position and text.
void FDeck_FX(int value, int tag, int deck, QVDrawNode*) {
  if (CQVMixerChannel* strip = stripOf(deck)) {
    strip->EnableFx(tag, value, 1);
    int const knob = value != 0 ? kKnobMax : 0;
    if (int const row = rowOfSlot(tag); row >= 0) {
      SetControllerNotification(internalFx[row].codeName, deck, value, 0.0, nullptr);
      // The knob's own change handler applies the dry/wet.
      setActionKnobPos(kInternalFx[row].dryWet, deck, knob, false);
      // The refresh looks this text up as the button's name plus "_drywet_val", so a row's dryWet
      // name must be its button name plus "_drywet" for the generic slot to show it.
      setActionText(std::string(kInternalFx[row].dryWet) + "_val", deck, percentText(knob));
    }
  }
  refreshBothGenericSlots(deck);
}

// The reverse of the button: an amount above 0 lights the button and notifies 1, an amount of 0
// clears it and notifies 0. The strip gets only the new amount, as EnableFx is not called here.
void FDeck_FX_DryWet(int value, int tag, int deck, QVDrawNode*) {
  if (CQVMixerChannel* strip = stripOf(deck)) {
    strip->SetFxDryWet(tag, static_cast<float>(value) / kKnobMax);
    if (int const row = rowOfSlot(tag); row >= 0) {
      SetControllerNotification(internalFx[row].codeName, deck, value > 0 ? 1 : 0, 0.0, nullptr);
      setActionSwitched(kInternalFx[row].button, deck, value > 0, false);
      setActionText(std::string(kInternalFx[row].dryWet) + "_val", deck, percentText(value));
    }
  }
  refreshBothGenericSlots(deck);
}

void FDeck_FX_Param1(int value, int tag, int deck, QVDrawNode*) {
  applyParam(value, tag, deck, &CQVMixerChannel::SetFxParam1, "_param1_val");
}

void FDeck_FX_Param2(int value, int tag, int deck, QVDrawNode*) {
  applyParam(value, tag, deck, &CQVMixerChannel::SetFxParam2, "_param2_val");
}

// Copies one way, from the chosen row's own controls to the generic slot's, and changes nothing on
// the strip. Call it after the row's knobs and texts are up to date, otherwise the slot shows the
// previous values.
void updateToggleEffectsControlsForBank(int slot, int deck) {
  if (!genericSlotExists(slot, deck)) return;
  int const row = appState().effects.currentFxBank[slot][deck];
  if (!validRow(row)) return;
  QVBinding::InternalFx const& fx = kInternalFx[row];
  // One reading serves both the toggle and the knob, so they agree: 400 shows the toggle on and
  // the knob at 400.
  int const dryWet = actionKnobPos(fx.dryWet, deck);
  setActionSwitched(genericName(slot, "toggle"), deck, dryWet > 0, false);
  setActionKnobPos(genericName(slot, "drywet"), deck, dryWet, false);
  setActionKnobPos(genericName(slot, "param1"), deck, actionKnobPos(fx.param1, deck), false);
  setActionKnobPos(genericName(slot, "param2"), deck, actionKnobPos(fx.param2, deck), false);
  for (char const* part : {"drywet_val", "param1_val", "param2_val"}) {
    setActionText(genericName(slot, part), deck, actionText(std::string(fx.button) + "_" + part, deck));
  }
  setActionText(genericName(slot, "drywet_label"), deck, "dry-wet");
  setActionText(genericName(slot, "param1_label"), deck, internalFx[row].param1);
  setActionText(genericName(slot, "param2_label"), deck, internalFx[row].param2);
  setActionText(genericName(slot, "label"), deck, fx.name);
  // Each parameter list is rebuilt to hold just the name of the row's parameter, which is "-"
  // where the effect has none.
  char const* const names[2] = {internalFx[row].param1, internalFx[row].param2};
  for (int p = 0; p < 2; ++p) {
    QVNodeDropDown* list = actionDropDown(genericName(slot, p == 0 ? "choose_p1" : "choose_p2"), deck);
    if (list == nullptr) continue;
    list->clearItems();
    list->addItem(names[p]);
    list->setSelected(0, true);
  }
}

// Non-zero change applies the on state to both effects; the amounts are written on every call.
// Nothing happens without a strip or with an invalid row on either axis. If both axes hold the
// same effect, y wins because it is written last.
void setXYeffect(int deck, float x, float y, int change, int on) {
  CQVMixerChannel* strip = stripOf(deck);
  int const xRow = appState().effects.fxSelectedX[deck], yRow = appState().effects.fxSelectedY[deck];
  if (strip == nullptr || !validRow(xRow) || !validRow(yRow)) return;
  int const xSlot = kInternalFx[xRow].effectId;
  int const ySlot = kInternalFx[yRow].effectId;
  if (change != 0) {
    strip->EnableFx(xSlot, on, 1);
    strip->EnableFx(ySlot, on, 1);
  }
  strip->SetFxDryWet(xSlot, x);
  strip->SetFxDryWet(ySlot, y);
}

// Writes the stored rows only; controls already on screen keep their contents until the next
// refresh.
void resetEffectSelections() {
  for (int deck = 0; deck < 8; ++deck) {
    appState().effects.currentFxBank[0][deck] = kFirstBankRow[0];
    appState().effects.currentFxBank[1][deck] = kFirstBankRow[1];
    appState().effects.fxSelectedX[deck] = kFirstPadRowX;
    appState().effects.fxSelectedY[deck] = kFirstPadRowY;
  }
}

void UpdatePluginsListMenu() {
  // The menu is replaced whole. Deleting a null pointer does nothing, so the first call needs no
  // check, but a pointer kept from before a later call no longer points to a menu.
  delete appState().windows.fxMenu;
  appState().windows.fxMenu = new wxMenu();
  // A menu item needs a label: without a language loaded the text's name stands in.
  QVString label = getTextName(GetTextIndex("txt_scan_external_plugins"));
  if (label.isEmpty()) label = "txt_scan_external_plugins";
  appState().windows.fxMenu->Append(kScanExternalPluginsId, toWx(label), "", wxITEM_NORMAL);
}

// Pairs handler names with functions. The pad's move handler takes a position as well, so it alone
// is registered with the Move form. Several names share a function: the add-effect buttons all
// show the skin message, and the tab selectors all do nothing.
TQVActionHandlerEntry const kEffectHandlers[] = {
    {"FDeck_FX", QVHandlerForm::Action, {&FDeck_FX}},
    {"FDeck_FX_DryWet", QVHandlerForm::Action, {&FDeck_FX_DryWet}},
    {"FDeck_FX_Param1", QVHandlerForm::Action, {&FDeck_FX_Param1}},
    {"FDeck_FX_Param2", QVHandlerForm::Action, {&FDeck_FX_Param2}},
    {"FAudioFX_OnChange", QVHandlerForm::Action, {&FAudioFX_OnChange}},
    {"OnButtonPress_DeckFX_Prev", QVHandlerForm::Action, {&OnButtonPress_DeckFX_Prev}},
    {"OnButtonPress_DeckFX_Next", QVHandlerForm::Action, {&OnButtonPress_DeckFX_Next}},
    {"OnButtonPress_DeckFX_Toggle", QVHandlerForm::Action, {&OnButtonPress_DeckFX_Toggle}},
    {"OnSliderTrack_DeckFX_DryWet", QVHandlerForm::Action, {&OnSliderTrack_DeckFX_DryWet}},
    {"OnSliderTrack_DeckFX_Param1", QVHandlerForm::Action, {&OnSliderTrack_DeckFX_Param1}},
    {"OnSliderTrack_DeckFX_Param2", QVHandlerForm::Action, {&OnSliderTrack_DeckFX_Param2}},
    {"FAudioPadFX_OnMove", QVHandlerForm::Move, {&FAudioPadFX_OnMove}},
    {"FAudioPadFX_OnChange", QVHandlerForm::Action, {&FAudioPadFX_OnChange}},
    {"OnButtonPress_DeckFXPrevX", QVHandlerForm::Action, {&OnButtonPress_DeckFXPrevX}},
    {"OnButtonPress_DeckFXNextX", QVHandlerForm::Action, {&OnButtonPress_DeckFXNextX}},
    {"OnButtonPress_DeckFXPrevY", QVHandlerForm::Action, {&OnButtonPress_DeckFXPrevY}},
    {"OnButtonPress_DeckFXNextY", QVHandlerForm::Action, {&OnButtonPress_DeckFXNextY}},
    {"FVideoFXOnChange", QVHandlerForm::Action, {&FVideoFXOnChange}},
    {"FVideoTransitionOnChange", QVHandlerForm::Action, {&FVideoTransitionOnChange}},
    {"FDeck_AddFx", QVHandlerForm::Action, {&showDefaultSkinMessage}},
    {"FMic_AddFx", QVHandlerForm::Action, {&showDefaultSkinMessage}},
    {"FMaster_AddFx", QVHandlerForm::Action, {&showDefaultSkinMessage}},
    {"FDeck_SelectFXtab", QVHandlerForm::Action, {&noEffectAction}},
    {"FMic_SelectFXtab", QVHandlerForm::Action, {&noEffectAction}},
    {"FMaster_SelectFXtab", QVHandlerForm::Action, {&noEffectAction}},
    {"FSamples_SelectTab", QVHandlerForm::Action, {&noEffectAction}},
};
int const kEffectHandlerCount = static_cast<int>(std::size(kEffectHandlers));

int currentFxBankOfDeck(int deck, int slot) {
  if (deck < 0 || deck > 1 || slot < 0 || slot >= 8) return 0;
  return appState().effects.currentFxBank[deck][slot];
}
