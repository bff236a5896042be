// The binding of actions to skin nodes as data: one row per control (or per control family),
// saying which handler goes into which numbered slot, the tag handed back to every handler
// call, and how the control is set up (range, starting position, switch mode, caption, items).
// Rows are walked in order by bindActionsPhase1/2/3 (QVActionBinding.cpp); order matters
// because setting a position, a selection or a switch state with notification runs handlers.
//
// Everything here is constant data, read on the main thread during start-up.
#pragma once

#include <array>
#include <climits>

namespace QVBinding {

constexpr int kUnset = INT_MIN;

struct HandlerStore {
  int slot = 0;                  // 1..13; 0 ends the list
  char const* handler = nullptr; // a name of the handler registry
};

struct Range {
  int min = 0, max = 0;
  bool isSet() const { return min != 0 || max != 0; }
};

// When the settings of a row are applied relative to its handler stores.
enum class Order {
  HandlersFirst,  // the handlers see the starting position (and run for it)
  SettingsFirst,  // range, position and items are in place before any handler is stored
};

// Where a drop-down's items come from.
enum class Items {
  None,
  SendLoopTo,        // text 171, then "Sampler 1" .. "Sampler 8"
  VideoEffects,      // the video effects' names
  VideoTransitions,  // the video transitions' names
  InternalFx,        // the ten built-in effects' names
  InternalFxChooser, // the one item "Internal FX"
  SamplerBeats,      // text 153, then "1 beat" .. "64 beats"
  SamplerBank,       // "Samples", then the samples folder's sounds (the bank's first)
};

// A button's switch state set by binding.
enum class SwitchState {
  Untouched,
  OffNotify,           // off, with notification: the handlers run with 0
  CrossfadersLocked,   // on when the crossfaders are locked (appState().settings), without notification
  ShowHintsPreference, // on when the "ShowHints" preference exists and is not 0, without notification
};

struct Row {
  char const* action = nullptr;
  std::array<HandlerStore, 6> handlers{};
  char const* dropHandler = nullptr;
  char const* menuHandler = nullptr;  // a list's popup-menu commands
  int tag = kUnset;
  Range range{};
  int position = kUnset;          // slider position, or drop-down selection
  bool notifyPosition = false;
  Order order = Order::HandlersFirst;
  bool switchMode = false;
  SwitchState switchState = SwitchState::Untouched;
  int resetOnDoubleClick = kUnset;  // a slider's reset value on double-click
  bool noDoubleClick = false;       // no reset and no double-click detection
  bool emulateButton = false;
  bool noLearn = false;
  bool scrolls = false;
  char const* caption = nullptr;    // a literal caption
  int captionTextId = kUnset;       // a caption from the translation of this text id
  double zoom = 0;                  // a waveform display's zoom
  bool attachDeck = false;          // a waveform display shows its deck's player
  Items items = Items::None;
};

// A table of rows, the decks it is bound for and how family members are numbered.
enum class Scope {
  Global,
  PerDeck,  // each row for deck 0, then deck 1
  Sampler,  // the whole table for sampler i = 0..7: action index + i, tag i
};

struct Table {
  Row const* rows;
  int count;
  Scope scope;
};

// The ten built-in effects, in the order their drop-downs list them.
struct InternalFx {
  char const* name;
  int effectId;
  char const* button;
  char const* dryWet;
  char const* param1;
  char const* param2;
};
constexpr int kInternalFxCount = 10;
inline constexpr InternalFx kInternalFx[kInternalFxCount] = {
    {"LP Cutoff", 17, "deck_fx_cutofflp", "deck_fx_cutofflp_drywet", "deck_fx_cutofflp_param1", "deck_fx_cutofflp_param2"},
    {"HP Cutoff", 18, "deck_fx_cutoffhp", "deck_fx_cutoffhp_drywet", "deck_fx_cutoffhp_param1", "deck_fx_cutoffhp_param2"},
    {"Flanger", 4, "deck_fx_flanger", "deck_fx_flanger_drywet", "deck_fx_flanger_param1", "deck_fx_flanger_param2"},
    {"Echo", 9, "deck_fx_echo", "deck_fx_echo_drywet", "deck_fx_echo_param1", "deck_fx_echo_param2"},
    {"Beat Waw", 0, "deck_fx_beatwaw", "deck_fx_beatwaw_drywet", "deck_fx_beatwaw_param1", "deck_fx_beatwaw_param2"},
    {"Reverb", 8, "deck_fx_reverb", "deck_fx_reverb_drywet", "deck_fx_reverb_param1", "deck_fx_reverb_param2"},
    {"Bit Crusher", 15, "deck_fx_bitcrusher", "deck_fx_bitcrusher_drywet", "deck_fx_bitcrusher_param1",
     "deck_fx_bitcrusher_param2"},
    {"Autopan", 1, "deck_fx_pan", "deck_fx_pan_drywet", "deck_fx_pan_param1", "deck_fx_pan_param2"},
    {"Robot Delay", 7, "deck_fx_delay", "deck_fx_delay_drywet", "deck_fx_delay_param1", "deck_fx_delay_param2"},
    {"Tremolo", 6, "deck_fx_tremolo", "deck_fx_tremolo_drywet", "deck_fx_tremolo_param1", "deck_fx_tremolo_param2"},
};

// Each phase's tables in the order they are walked. Phase 1's per-deck effect rows are made
// from kInternalFx by the walk, after the table named by kPhase1FxAfter.
extern Table const kPhase1Tables[];
extern int const kPhase1TableCount;
extern Table const kPhase2Tables[];
extern int const kPhase2TableCount;
extern Table const kPhase3Tables[];
extern int const kPhase3TableCount;

}  // namespace QVBinding
