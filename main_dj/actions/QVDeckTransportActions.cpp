/*
 * The skin's and controllers' transport controls become calls on a deck here: play, cue, reverse,
 * brake, search, skips, seeking and cue points. Most handlers pass a small function to onDeck,
 * which applies it to the deck's CSoundSource. The fast search and the cue-point presses also set
 * counters in the shared GUI tick state, where 0 starts one and -1 stops it, so a press needs its
 * matching release. The table at the end binds the handlers to the registry's names.
 */
#include "main_dj/actions/QVDeckTransportActions.h"

#include <iterator>

#include "dsp/deck/CSoundSource.h"
#include "gui_nodes/QVNodeButton.h"
#include "main_dj/frame/QVAppGlobals.h"
#include "main_dj/engine/QVDeckActionTargets.h"
#include "main_dj/frame/QVGuiTickState.h"
#include "main_dj/engine/QVNotifications.h"
#include "main_dj/frame/QVSkinControls.h"
#include "main_dj/frame/QVAppState.h"

namespace {

// The position slider counts in units of 100 frames.
constexpr int kPositionSliderFrames = 100;
// A cue at or below this frame counts as unset: a press stores the position instead.
constexpr int kUnsetCueFrames = 44;
// A cue-point press with this value only selects and marks.
constexpr int kSelectOnlyValue = -100;

// Slots and decks index the tick state's fixed arrays, so a value from a control is checked with
// these two before any store there.
bool isCueSlot(int slot) { return slot >= 0 && slot < kTickCueSlots; }
bool isTickDeck(int deck) { return deck >= 0 && deck < kTickDecks; }

// The cue-point buttons of a deck in slot order, as action indexes (resolved once).
int cueButtonAction(int slot) {
  // The order must match the slot numbers: slots 0 to 9 are the numbered cue points, 10 is the
  // cue-in and 11 the cue-out.
  static int const kActions[kTickCueSlots] = {
      GetActionIndex("deck_cuepos_1"), GetActionIndex("deck_cuepos_2"), GetActionIndex("deck_cuepos_3"),
      GetActionIndex("deck_cuepos_4"), GetActionIndex("deck_cuepos_5"), GetActionIndex("deck_cuepos_6"),
      GetActionIndex("deck_cuepos_7"), GetActionIndex("deck_cuepos_8"), GetActionIndex("deck_cuepos_9"),
      GetActionIndex("deck_cuepos_10"), GetActionIndex("deck_cue_in"), GetActionIndex("deck_cue_out")};
  return kActions[slot];
}

void FDeck_PlayPause(int, int, int deck, QVDrawNode*) {
  onDeck(deck, [](CSoundSource& d) { d.PlayPause(-1); });
}
void FDeck_CueClick(int, int, int deck, QVDrawNode*) {
  onDeck(deck, [](CSoundSource& d) { d.CUEClick(); });
}
void FDeck_CueUnClick(int, int, int deck, QVDrawNode*) {
  onDeck(deck, [](CSoundSource& d) { d.CUEUnClick(); });
}
void FDeck_SetCue(int, int, int deck, QVDrawNode*) {
  onDeck(deck, [](CSoundSource& d) { d.SetCueAtCurrentPos(); });
}
void FDeck_CuePlay(int, int, int deck, QVDrawNode*) {
  onDeck(deck, [](CSoundSource& d) { d.CUEplay(); });
}

void FDeck_ReversePlay(int value, int, int deck, QVDrawNode*) {
  // Any value but 0 plays backwards; the controllers are sent the value as it came.
  onDeck(deck, [value](CSoundSource& d) { d.SetDirection(value != 0 ? -1 : 1); });
  SetControllerNotification("reverse", deck, value, 0.0, nullptr);
}
void FDeck_Brake(int value, int, int deck, QVDrawNode*) {
  onDeck(deck, [value](CSoundSource& d) { d.SetBrake(value); });
  SetControllerNotification("brake", deck, value, 0.0, nullptr);
}

void FDeck_SearchLeft_Click(int, int, int deck, QVDrawNode*) {
  onDeck(deck, [](CSoundSource& d) { d.SearchLeft_Click(); });
}
void FDeck_SearchLeft_UnClick(int, int, int deck, QVDrawNode*) {
  onDeck(deck, [](CSoundSource& d) { d.SearchLeft_UnClick(); });
}
void FDeck_SearchRight_Click(int, int, int deck, QVDrawNode*) {
  onDeck(deck, [](CSoundSource& d) { d.SearchRight_Click(); });
}
void FDeck_SearchRight_UnClick(int, int, int deck, QVDrawNode*) {
  onDeck(deck, [](CSoundSource& d) { d.SearchRight_UnClick(); });
}

// Beat and bar skips act only while the main window exists.
template <void (CSoundSource::*Skip)()>
void skipWithWindow(int, int, int deck, QVDrawNode*) {
  if (appState().objects.mainFrame == nullptr) return;
  // Skip is a template argument and not a capture, so each instantiation is a plain function whose
  // address fits the handler table.
  onDeck(deck, [](CSoundSource& d) { (d.*Skip)(); });
}

void FDeck_BackToTop(int, int, int deck, QVDrawNode*) {
  onDeck(deck, [](CSoundSource& d) { d.BackToTop(); });
}

void FDeck_Pos(int value, int, int deck, QVDrawNode*) {
  // Widened before the multiplication, since a slider value above 21474836 times 100 would
  // overflow 32 bits. Example: 4410 seeks to frame 441000.
  onDeck(deck, [value](CSoundSource& d) { d.SetPositionAsync(double(int64_t(value) * kPositionSliderFrames)); });
}

void OnProgressPress(int value, int, int deck, QVDrawNode*) {
  // The value is in thousandths of the track, unlike FDeck_Pos, whose slider counts frames.
  onDeck(deck, [value](CSoundSource& d) { d.SetPositionAsync(double(progressSeekFrame(d.GetLength(), value))); });
}

// Pressing one direction cancels the other; the tick steps the search while the counter runs.
void startSearch(int deck, bool backwards) {
  if (!isTickDeck(deck)) return;
  QVGuiTickState& s = guiTickState();
  s.searchLeftDeck[deck].store(backwards ? 0 : -1);
  s.searchRightDeck[deck].store(backwards ? -1 : 0);
}
void FDeck_RevClick(int, int, int deck, QVDrawNode*) { startSearch(deck, true); }
void FDeck_FwdClick(int, int, int deck, QVDrawNode*) { startSearch(deck, false); }
void FDeck_RevUnClick(int, int, int deck, QVDrawNode*) {
  // Only this direction's counter stops, so letting go of rewind after forward was pressed leaves
  // the forward search running.
  if (isTickDeck(deck)) guiTickState().searchLeftDeck[deck].store(-1);
}
void FDeck_FwdUnClick(int, int, int deck, QVDrawNode*) {
  if (isTickDeck(deck)) guiTickState().searchRightDeck[deck].store(-1);
}

void FDeck_CuePoint_Click(int value, int tag, int deck, QVDrawNode*) {
  if (value != kSelectOnlyValue) {
    onDeck(deck, [tag](CSoundSource& d) {
      // The slot is selected first because the calls after it name no slot and work on the
      // selected cue. Example: a cue at frame 44 is overwritten with the present position, one at
      // 45 is played.
      d.SetCurrentCue(tag);
      if (d.getCuePos(-1) > kUnsetCueFrames) d.CUEplay();
      else d.SetCueAtCurrentPos();
    });
  }
  // Runs for a select-only press too, which skipped the block above and still has to select the
  // slot and mark its button.
  FDeck_CuePoint(value, tag, deck);
  // The hold counter starts at 0 whatever the value was; the release puts it back to -1.
  if (isTickDeck(deck) && isCueSlot(tag)) guiTickState().cuePointTimer[deck][tag].store(0);
}

void FDeck_CuePoint_UnClick(int, int tag, int deck, QVDrawNode*) {
  if (isTickDeck(deck) && isCueSlot(tag)) guiTickState().cuePointTimer[deck][tag].store(-1);
}

void FDeck_CuePoint_RightClick(int value, int tag, int deck, QVDrawNode*) {
  if (!isTickDeck(deck)) return;
  // Selecting comes before clearing, as ClearCurrentCue takes no slot and would otherwise clear
  // the cue chosen earlier. The slot stays selected and marked afterwards.
  FDeck_CuePoint(value, tag, deck);
  onDeck(deck, [](CSoundSource& d) { d.ClearCurrentCue(); });
}

void FDeck_ClearCuePoint_Click(int, int tag, int deck, QVDrawNode*) {
  // Position 0 is within the unset range, so the next press of this slot stores a new cue. The
  // deck's selected cue is not changed here.
  onDeck(deck, [tag](CSoundSource& d) { d.setCuePos(0, tag); });
}

void FDeck_CuePointClear(int, int, int deck, QVDrawNode*) {
  onDeck(deck, [](CSoundSource& d) { d.ClearCurrentCue(); });
}

}  // namespace

// Selects the slot on the deck and marks its button by blocking the mouse-over state there and
// unblocking it on the others, so at most one is marked. A tag outside the slots leaves none
// marked, and buttons the skin does not have are skipped.
void FDeck_CuePoint(int, int tag, int deck) {
  onDeck(deck, [tag](CSoundSource& d) { d.SetCurrentCue(tag); });
  for (int slot = 0; slot < kTickCueSlots; ++slot) {
    auto* button = skinControlAs<QVNodeButton>(cueButtonAction(slot), deck);
    if (button != nullptr) button->setMouseOverBlocked(slot == tag);
  }
}

// Multiplying before dividing keeps the precision, and 64 bits hold the product. Example: 250 in a
// track of 13230000 frames gives frame 3307500; an empty deck gives 0.
int64_t progressSeekFrame(int64_t lengthFrames, int thousandths) { return lengthFrames * thousandths / 1000; }

// The names are what the registry binds by, so they must stay as they are even where a handler is
// renamed. FDeck_PlayLive shares the play handler, and the four skips are instantiations of one
// template.
TQVActionHandlerEntry const kDeckTransportHandlers[] = {
    {"FDeck_PlayPause", QVHandlerForm::Action, {&FDeck_PlayPause}},
    {"FDeck_PlayLive", QVHandlerForm::Action, {&FDeck_PlayPause}},
    {"FDeck_CueClick", QVHandlerForm::Action, {&FDeck_CueClick}},
    {"FDeck_CueUnClick", QVHandlerForm::Action, {&FDeck_CueUnClick}},
    {"FDeck_SetCue", QVHandlerForm::Action, {&FDeck_SetCue}},
    {"FDeck_CuePlay", QVHandlerForm::Action, {&FDeck_CuePlay}},
    {"FDeck_ReversePlay", QVHandlerForm::Action, {&FDeck_ReversePlay}},
    {"FDeck_Brake", QVHandlerForm::Action, {&FDeck_Brake}},
    {"FDeck_SearchLeft_Click", QVHandlerForm::Action, {&FDeck_SearchLeft_Click}},
    {"FDeck_SearchLeft_UnClick", QVHandlerForm::Action, {&FDeck_SearchLeft_UnClick}},
    {"FDeck_SearchRight_Click", QVHandlerForm::Action, {&FDeck_SearchRight_Click}},
    {"FDeck_SearchRight_UnClick", QVHandlerForm::Action, {&FDeck_SearchRight_UnClick}},
    {"FDeck_SkipBeat_Prev", QVHandlerForm::Action, {&skipWithWindow<&CSoundSource::SkipBeatPrev>}},
    {"FDeck_SkipBeat_Next", QVHandlerForm::Action, {&skipWithWindow<&CSoundSource::SkipBeatNext>}},
    {"FDeck_SkipBar_Prev", QVHandlerForm::Action, {&skipWithWindow<&CSoundSource::SkipBarPrev>}},
    {"FDeck_SkipBar_Next", QVHandlerForm::Action, {&skipWithWindow<&CSoundSource::SkipBarNext>}},
    {"FDeck_BackToTop", QVHandlerForm::Action, {&FDeck_BackToTop}},
    {"FDeck_Pos", QVHandlerForm::Action, {&FDeck_Pos}},
    {"OnProgressPress", QVHandlerForm::Action, {&OnProgressPress}},
    {"FDeck_RevClick", QVHandlerForm::Action, {&FDeck_RevClick}},
    {"FDeck_RevUnClick", QVHandlerForm::Action, {&FDeck_RevUnClick}},
    {"FDeck_FwdClick", QVHandlerForm::Action, {&FDeck_FwdClick}},
    {"FDeck_FwdUnClick", QVHandlerForm::Action, {&FDeck_FwdUnClick}},
    {"FDeck_CuePoint_Click", QVHandlerForm::Action, {&FDeck_CuePoint_Click}},
    {"FDeck_CuePoint_UnClick", QVHandlerForm::Action, {&FDeck_CuePoint_UnClick}},
    {"FDeck_CuePoint_RightClick", QVHandlerForm::Action, {&FDeck_CuePoint_RightClick}},
    {"FDeck_ClearCuePoint_Click", QVHandlerForm::Action, {&FDeck_ClearCuePoint_Click}},
    {"FDeck_CuePointClear", QVHandlerForm::Action, {&FDeck_CuePointClear}},
};
// Taken from the array itself, so an added entry is counted without a second change.
int const kDeckTransportHandlerCount = static_cast<int>(std::size(kDeckTransportHandlers));
