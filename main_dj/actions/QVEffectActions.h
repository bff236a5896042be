// The deck effect actions: the ten built-in effects with their own buttons and knobs, the two
// generic effect slots per deck that show one chosen built-in effect, the X-Y pad that drives
// the dry/wet of two chosen effects, the video effect and transition choices, the external
// effects menu and the add-effect buttons of older skins.
//
// Threads: the main thread (mouse, dialogs) or the render thread (scripts, controllers).
// Effect parameters are plain fields of the channel strip the audio thread reads.
#pragma once

#include <atomic>
#include <iterator>

#include "main_dj/actions/QVActionHandlerRegistry.h"

class QVDrawNode;
class wxMenu;

// What a built-in effect adds to its binding row (same order as QVBinding::kInternalFx).
struct TQVInternalFxInfo {
  char const* param1;    // "-" when the effect has none
  char const* param2;
  char const* codeName;  // the controller notification
};
extern TQVInternalFxInfo const internalFx[10];

// The effect a deck's generic slot shows; 0 outside decks 0..1 and slots 0..7.
int currentFxBankOfDeck(int deck, int slot);
// The selections as a fresh process has them (a new skin binding in tests).
void resetEffectSelections();
// The one item of the external-effects menu (appState().windows.fxMenu).
inline constexpr int kScanExternalPluginsId = 1501;

void FDeck_FX(int value, int tag, int deck, QVDrawNode* node);
void FDeck_FX_DryWet(int value, int tag, int deck, QVDrawNode* node);
void FDeck_FX_Param1(int value, int tag, int deck, QVDrawNode* node);
void FDeck_FX_Param2(int value, int tag, int deck, QVDrawNode* node);
void updateToggleEffectsControlsForBank(int slot, int deck);
void setXYeffect(int deck, float x, float y, int change, int on);
void UpdatePluginsListMenu();

extern TQVActionHandlerEntry const kEffectHandlers[];
extern int const kEffectHandlerCount;
