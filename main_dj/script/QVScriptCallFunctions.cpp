/*
 * Carries out the calls a skin script makes: browsing lists, playing samplers, showing nodes, and
 * moving a deck's jog wheel, pitch, tempo and loops. Small helpers first turn a number from the
 * script into a node, sampler or deck, giving null or -1 when it is out of range or missing, which
 * the calls check before acting. Script taps are handed to the main thread, where deckTapTempo
 * keeps the last one for repeatLastTempoTap. The browsing calls share one pattern: choose a view,
 * give it the focus, then raise the lbBrowsing notification.
 */
#include "main_dj/script/QVScriptCallFunctions.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "actions_dj/ActionVocabulary.h"
#include "common/QVLogging.h"
#include "dsp/deck/CSoundSource.h"
#include "dsp/players/QVSamplerPlayer.h"
#include "gui/QVMainThread.h"
#include "gui_nodes/QVDrawNode.h"
#include "gui_nodes/QVNodeBrowser.h"
#include "gui_nodes/QVNodeManager.h"
#include "gui_nodes/QVNodePlaylist.h"
#include "gui_nodes/QVNodeSliderKnob.h"
#include "main_dj/actions/CTempoDialog.h"
#include "main_dj/frame/QVAppState.h"
#include "main_dj/actions/QVPitchKeyActions.h"
#include "main_dj/frame/QVAppGlobals.h"
#include "main_dj/engine/QVAudioEngine.h"
#include "main_dj/frame/QVAppServices.h"
#include "main_dj/engine/QVNotifications.h"
#include "main_dj/actions/QVSamplerActions.h"
#include "main_dj/script/QVScriptNodes.h"
#include "main_dj/frame/QVSkinControls.h"
#include "main_dj/script/QVSkinScriptHost.h"

namespace {

// Main thread only.
struct LastTap {
  int value = 0;
  int deck = -1;
} lastTap;

}  // namespace

void deckTapTempo(int value, int deck) {
  assertMainThread("deckTapTempo");
  // Stored before acting, with or without a dialog, so repeatLastTempoTap sends the same value and
  // deck again.
  lastTap = {value, deck};
  if (appState().windows.tempoDialog != nullptr) {
    // With the dialog open, values below the threshold are dropped, whereas the button branch
    // passes on any value.
    if (value >= kTapThreshold) EditBPMWindow_Tap();
  } else {
    utilFunc_PressButton(kEditBpmAction, deck, value, false);
  }
}

void repeatLastTempoTap() { deckTapTempo(lastTap.value, lastTap.deck); }

namespace {

constexpr int kSamplerButtons = 8;
constexpr int kPitchStep = 5;
constexpr int kDialogThreshold = 63;

// Deck -1 picks the slot of a global action. Unlike listViewNode, this follows a manager set by
// setSkinNodeManager.
QVDrawNode* listView(char const* action) { return skinControl(GetActionIndex(action), -1); }

// The sampler a script counts from 1, when it is one of the eight with buttons.
QVSamplerPlayer* samplerNumbered(int number) {
  if (number < 1 || number > kSamplerButtons) return nullptr;
  return QVSamplerPlayer::getSampler(number - 1);
}

QVNodeSliderKnob* samplerKnob(int number, char const* suffix) {
  std::string const name = "sampler" + std::to_string(number) + suffix;
  return skinControlAs<QVNodeSliderKnob>(GetActionIndex(name.c_str()), -1);
}

// The sampler's index for a script's sampler number 1..8; -1 for any other number.
int samplerIndex(int number) { return number >= 1 && number <= kSamplerButtons ? number - 1 : -1; }

// Null without an engine or for a deck other than 0 and 1; the index is tested before deck() is
// called with it.
CSoundSource* scriptDeck(int deck) {
  auto* audioEngine = appState().objects.audioEngine;
  return audioEngine != nullptr && deck >= 0 && deck <= 1 ? &audioEngine->deck(deck) : nullptr;
}

void raiseBrowsing() { SetControllerNotification("lbBrowsing", -1, 1, 0, nullptr); }

void giveFocus(QVDrawNode* node) {
  QVNodeManager* const manager = skinNodeManager();
  if (manager != nullptr && node != nullptr) manager->changeKBFocusToNode(node);
}

QVDrawNode* focused() {
  QVNodeManager* const manager = skinNodeManager();
  return manager != nullptr ? manager->getKBFocusNode() : nullptr;
}

void moveCursorOf(QVDrawNode* view, int rows) {
  if (auto* list = dynamic_cast<QVNodePlaylist*>(view)) list->moveCursor(rows);
  if (auto* browser = dynamic_cast<QVNodeBrowser*>(view)) browser->moveCursor(rows);
}

void showNode(int selector, int id, int shown) {
  withScriptNode(selector, id, [shown](QVDrawNode& node) { node.show(shown, false); });
}

// The tempo dialog's buttons from a script: above the threshold the dialog acts, without a
// dialog the deck's tempo button takes the press.
void tempoButton(int value, int deck, void (*withDialog)()) {
  // With the dialog open, 64 acts and 63 does nothing; without it, the button gets any value.
  if (appState().windows.tempoDialog == nullptr) {
    utilFunc_PressButton(kEditBpmAction, deck, value, false);
  } else if (value > kDialogThreshold) {
    withDialog();
  }
}

void closeTempoDialog() {
  // The dialog is looked up when the call runs on the main thread, so one that has gone by then is
  // skipped.
  runOnMainThread([] {
    if (auto* tempoDialog = appState().windows.tempoDialog) tempoDialog->Close();
  });
}

}  // namespace

void callDj_MoveLBCursorInc(int value1, int, int) {
  QVDrawNode* const playlist = listView("playlist");
  QVDrawNode* const browser = listView("browser");
  if (playlist == nullptr || browser == nullptr) return;
  QVDrawNode* const sidelist = listView("sidelist");
  QVDrawNode* const focus = focused();
  // The side list or browser is moved if it has the focus, and the playlist in any other case. The
  // null test keeps a missing side list from matching a missing focus.
  QVDrawNode* const view = sidelist != nullptr && focus == sidelist ? sidelist : focus == browser ? browser : playlist;
  moveCursorOf(view, value1);
  giveFocus(view);
  raiseBrowsing();
}

void callDj_SetPitchRange(int value1, int, int) { setSettingFromScript("PitchRange", value1); }

void callDj_SamplerPlay(int value1, int, int) {
  if (int const index = samplerIndex(value1); index >= 0) OnButtonPress_SamplerPlay(0, index, -1, nullptr);
}
void callDj_SamplerStop(int value1, int, int) {
  if (int const index = samplerIndex(value1); index >= 0) OnButtonPress_SamplerStop(0, index, -1, nullptr);
}
void callDj_SamplerInstant(int value1, int value2, int deck) {
  value2 != 0 ? callDj_SamplerPlay(value1, value2, deck) : callDj_SamplerStop(value1, value2, deck);
}

void callDj_SamplerVolume(int value1, int value2, int) {
  if (samplerNumbered(value1) == nullptr) return;
  if (QVNodeSliderKnob* volume = samplerKnob(value1, "_vol")) volume->SetPos(value2, true);
}

void callDj_Hide(int value1, int value2, int) { showNode(value1, value2, 0); }
void callDj_Show(int value1, int value2, int) { showNode(value1, value2, 1); }

namespace {

void threadSleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Never null: the setter stores threadSleep for a null argument, so callDj_Sleep can call it
// without a test.
std::atomic<TScriptSleep> scriptSleep{&threadSleep};

}  // namespace

void setScriptSleepForTests(TScriptSleep sleep) { scriptSleep.store(sleep != nullptr ? sleep : &threadSleep); }

// With threadSleep this blocks the calling thread, so the cap bounds how long one call can hold it
// up.
void callDj_Sleep(int value1, int, int) {
  int ms = value1;
  if (ms <= 0) return;
  if (ms > kScriptSleepCapMs) {
    QVLOG("js sleep of %d ms shortened to %d ms", ms, kScriptSleepCapMs);
    ms = kScriptSleepCapMs;
  }
  scriptSleep.load()(ms);
}

void callDj_LBToggleSelect(int, int, int) {
  QVDrawNode* const sidelist = listView("sidelist");
  QVDrawNode* const browser = listView("browser");
  QVDrawNode* const focus = focused();
  // Focus goes round from side list to browser to playlist and back to the side list, which is
  // also the choice when nothing has the focus. If the chosen view is missing, giveFocus leaves
  // the focus alone.
  giveFocus(focus == sidelist && sidelist != nullptr ? browser : focus == browser && browser != nullptr ? listView("playlist") : sidelist);
  raiseBrowsing();
}

void callDj_LBBrowserSelect(int, int, int) {
  QVDrawNode* const browser = listView("browser");
  if (listView("playlist") == nullptr || browser == nullptr) return;
  giveFocus(browser);
  raiseBrowsing();
}

void callDj_LBListSelect(int, int, int) {
  QVDrawNode* const playlist = listView("playlist");
  QVDrawNode* const browser = listView("browser");
  if (playlist == nullptr || browser == nullptr) return;
  QVDrawNode* const sidelist = listView("sidelist");
  QVDrawNode* const focus = focused();
  // From the browser or side list the focus goes to the playlist, and from anywhere else to the
  // side list. In the second case a missing side list leaves the focus where it is.
  giveFocus(focus == browser || (sidelist != nullptr && focus == sidelist) ? playlist : sidelist);
  raiseBrowsing();
}

void callDj_DeckLBLoad(int, int, int deck) {
  QVDrawNode* const browser = listView("browser");
  if (browser == nullptr) return;
  // One call does two jobs: with the browser focused it expands the entry at the cursor and
  // returns before any load.
  if (focused() == browser) {
    if (auto* b = dynamic_cast<QVNodeBrowser*>(browser)) b->expandAtCursor();
    raiseBrowsing();
    return;
  }
  // The deck's load button holds the loading from the list cursor.
  if (QVDrawNode* load = scriptNodeAt(scriptNodeId(GetActionIndex("deck_load"), deck))) {
    load->handler(2).callAction(-1, 0, deck, load);
  }
}

void callDj_DeckSearchJW(int value1, int value2, int deck) {
  if (CSoundSource* d = scriptDeck(deck)) d->SearchJogWheelMove(value1, value2);
}
void callDj_DeckScratchJW(int value1, int value2, int deck) {
  // Differs from callDj_DeckJogWheelMove in the fourth argument alone, 1 here and 0 there.
  if (CSoundSource* d = scriptDeck(deck)) d->ScratchJogWheelMove(value1, -100, -1, 1, value2);
}
void callDj_DeckJogWheelMove(int value1, int value2, int deck) {
  if (CSoundSource* d = scriptDeck(deck)) d->ScratchJogWheelMove(value1, -100, -1, 0, value2);
}
void callDj_DeckJogWheelHold(int value1, int, int deck) {
  if (CSoundSource* d = scriptDeck(deck)) d->ScratchJogWheelHold(value1);
}

void callDj_DeckIncPitch(int value1, int, int deck) {
  // The slider's value-change handler sets the deck's pitch.
  if (auto* pitch = skinControlAs<QVNodeSliderKnob>(GetActionIndex("deck_pitch"), deck)) {
    // A positive step lowers the slider: 2 takes it from 100 to 100 - 5 x 2 = 90. By the formula
    // of the "currentBpm" key, a lower position means a faster tempo.
    pitch->SetPos(deckPitchSliderPosition(deck) - kPitchStep * value1, false);
  }
}

void callDj_DeckEditBpm(int value1, int, int deck) { tempoButton(value1, deck, &closeTempoDialog); }
void callDj_DeckSaveBpm(int value1, int, int deck) { tempoButton(value1, deck, &EditBPMWindow_SaveAndClose); }

void callDj_DeckTapBpm(int value1, int, int deck) {
  // deckTapTempo asserts the main thread, and a script may run on the render thread.
  runOnMainThread([value1, deck] { deckTapTempo(value1, deck); });
}

void callDj_DeckLoopNormal64ths(int value1, int, int deck) {
  CSoundSource* const d = scriptDeck(deck);
  if (d == nullptr) return;
  if (value1 < 1) {
    d->ExitLoop(0);
  } else {
    d->DoLoopFixed(value1, true);
  }
}

void callDj_DeckLoopInstant64ths(int value1, int, int deck) {
  CSoundSource* const d = scriptDeck(deck);
  if (d == nullptr) return;
  // A size of 0 or less leaves the loop, passing 1 to ExitLoop where the normal loop passes 0.
  if (value1 < 1) {
    d->ExitLoop(1);
  } else {
    d->DoInstantLoopFixed(value1);
  }
}
