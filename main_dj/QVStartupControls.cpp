#include "main_dj/QVStartupControls.h"

#include "actions_dj/ActionVocabulary.h"
#include "controllers/QVShortcutTables.h"
#include "gui_nodes/QVNodeButton.h"
#include "gui_nodes/QVNodeJogWheel.h"
#include "gui_nodes/QVNodePlayLive.h"
#include "gui_nodes/QVNodeSliderKnob.h"
#include "main_dj/QVGuiTick.h"
#include "main_dj/QVOverlayEditor.h"
#include "main_dj/QVSkinControls.h"

namespace {

constexpr int kCuePflMixStart = 63;
constexpr int kWheelRpm = 33;
constexpr int kDecks = 2;
constexpr int kValueSlot = 1;

}  // namespace

void resetHoldTimersAndShortcutTables() {
  guiTickState().reset();
  clearShortcutTables();
}

void setCuePflMixStart() {
  auto* knob = skinControlAs<QVNodeSliderKnob>(GetActionIndex("cue_pfl_mix"), -1);
  if (knob == nullptr) return;
  knob->SetPos(kCuePflMixStart, false);
  knob->handler(kValueSlot).callAction(kCuePflMixStart, knob->callbackId, -1, knob);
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
  bool const loaded = simpleOverlays.load(file, folder);
  postOverlaysRefresh();
  return loaded;
}
