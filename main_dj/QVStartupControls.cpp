/*
 * Gives skin controls their start values and clears the hold timers and shortcut tables. Controls
 * are looked up by action name and deck, and the code here passes over a cue mix knob, wheel, play
 * light or monitor button that the skin lacks. Data runs two ways: effect knobs take what the
 * engine's strips already hold, while the cue mix knob and monitor buttons push their start value
 * out through their handlers.
 */
#include "main_dj/QVStartupControls.h"

#include <cmath>

#include "actions_dj/ActionVocabulary.h"
#include "controllers/QVShortcutTables.h"
#include "gui_nodes/QVNodeButton.h"
#include "gui_nodes/QVNodeJogWheel.h"
#include "gui_nodes/QVNodePlayLive.h"
#include "gui_nodes/QVNodeSliderKnob.h"
#include "dsp/mixer/CQVMixerChannel.h"
#include "gui_nodes/video/QVOverlayEditor.h"
#include "main_dj/actions/QVActionBindingTable.h"
#include "main_dj/frame/QVAppGlobals.h"
#include "main_dj/engine/QVAudioEngine.h"
#include "main_dj/frame/QVControlWrites.h"
#include "main_dj/tick/QVGuiTick.h"
#include "main_dj/frame/QVSkinControls.h"
#include "main_dj/frame/QVAppState.h"

namespace {

constexpr int kCuePflMixStart = 63;
constexpr int kWheelRpm = 33;
constexpr int kDecks = 2;
constexpr int kValueSlot = 1;
constexpr float kEffectKnobMax = 1000.0f;

void showStripValue(char const* action, int deck, float value) {
  // lrint rounds to the nearest step in the default mode, where a bare cast would cut 499.7 to
  // 499.
  controlwrites::setKnobPosition(GetActionIndex(action), deck, static_cast<int>(std::lrint(kEffectKnobMax * value)),
                                 false);
}

}  // namespace

void resetHoldTimersAndShortcutTables() {
  guiTickState().reset();
  clearShortcutTables();
}

void setCuePflMixStart() {
  auto* knob = skinControlAs<QVNodeSliderKnob>(GetActionIndex("cue_pfl_mix"), -1);
  if (knob == nullptr) return;
  knob->SetPos(kCuePflMixStart, false);
  // Called directly because SetPos was told not to notify; the handler so runs whatever position
  // the knob had before. Binding must already have stored the handler and callbackId.
  knob->handler(kValueSlot).callAction(kCuePflMixStart, knob->callbackId, -1, knob);
}

void setDeckEffectKnobsFromStrips() {
  if (appState().objects.audioEngine == nullptr) return;
  for (int deck = 0; deck < kDecks; ++deck) {
    CQVMixerChannel& strip = appState().objects.audioEngine->deckStrip(deck);
    for (QVBinding::InternalFx const& fx : QVBinding::kInternalFx) {
      showStripValue(fx.dryWet, deck, strip.GetFxDryWet(fx.effectId));
      showStripValue(fx.param1, deck, strip.GetFxParam1(fx.effectId));
      showStripValue(fx.param2, deck, strip.GetFxParam2(fx.effectId));
    }
  }
}

void resetDeckWheelsAndPlayIndicators() {
  for (int deck = 0; deck < kDecks; ++deck) {
    if (auto* wheel = skinControlAs<QVNodeJogWheel>(GetActionIndex("deck_wheel"), deck)) wheel->updatePos(0, kWheelRpm);
    if (auto* live = skinControlAs<QVNodePlayLive>(GetActionIndex("deck_playlive"), deck)) live->updateState(false);
  }
}

void switchDeckMonitorsOff() {
  for (int deck = 0; deck < kDecks; ++deck) {
    if (auto* monitor = skinControlAs<QVNodeButton>(GetActionIndex("deck_monitor"), deck)) monitor->setSwitched(false, true);
  }
}

bool loadSimpleOverlays(QVString const& file, QVString const& folder) {
  bool const loaded = userOverlays().load(file, folder);
  // Posted even when the load failed; the caller learns of that only from the result.
  postOverlaysRefresh();
  return loaded;
}
