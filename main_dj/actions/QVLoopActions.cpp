/*
 * Translates loop buttons into calls on a deck and keeps the button lights and slot timers in
 * step. Handlers are reached by name through kLoopHandlers and pass a small function to onDeck,
 * which applies it to the deck. Fixed-length buttons check their tag, make the deck call and then
 * set the lights from the length the deck reports. Saved slots also start or stop a hold timer
 * that is shared with the tick.
 */
#include "main_dj/actions/QVLoopActions.h"

#include <iterator>

#include "dsp/deck/CSoundSource.h"
#include "gui/QVPreferences.h"
#include "gui_nodes/QVNodeButton.h"
#include "main_dj/frame/QVAppGlobals.h"
#include "main_dj/engine/QVDeckActionTargets.h"
#include "main_dj/frame/QVGuiTickState.h"
#include "main_dj/frame/QVSkinControls.h"
#include "main_dj/frame/QVAppState.h"

namespace {

// The fixed-length buttons' tags lie in 1..4096 (64ths of a beat); other tags do nothing.
constexpr int kSmallestLoopTag = 1;
// 4096 divisions are 64 beats, twice the longest button in the table, so a tag may be valid
// without any button to light for it.
constexpr int kLargestLoopTag = 4096;
// Must equal the number of rows in kButtons, because UpdateLoopButtonsState walks the table up to
// this count.
constexpr int kFixedLoopButtons = 10;

struct FixedLoopButton {
  int action;
  int divisions;
};

// Shortest first, as the lights are set.
FixedLoopButton const& fixedLoopButton(int i) {
  // Built on the first call, so the names are not looked up during program start. The language
  // makes this initialisation happen once, even if two threads arrive together.
  static FixedLoopButton const kButtons[kFixedLoopButtons] = {
      {GetActionIndex("deck_loop_sixteenth"), 4}, {GetActionIndex("deck_loop_eighth"), 8},
      {GetActionIndex("deck_loop_quarter"), 16},  {GetActionIndex("deck_loop_half"), 32},
      {GetActionIndex("deck_loop_1"), 64},        {GetActionIndex("deck_loop_2"), 128},
      {GetActionIndex("deck_loop_4"), 256},       {GetActionIndex("deck_loop_8"), 512},
      {GetActionIndex("deck_loop_16"), 1024},     {GetActionIndex("deck_loop_32"), 2048}};
  return kButtons[i];
}

bool isLoopTag(int tag) { return tag >= kSmallestLoopTag && tag <= kLargestLoopTag; }
// Both numbers index loopTimer, so a slot handler must pass this test before it touches the timer.
bool isLoopSlot(int deck, int slot) {
  return deck >= 0 && deck < kTickDecks && slot >= 0 && slot < kTickLoopSlots;
}

void FDeck_LoopInEnd(int, int, int deck, QVDrawNode*) {
  onDeck(deck, [](CSoundSource& d) { d.DoLoopInEnd(); });
}
void FDeck_LoopOut(int, int, int deck, QVDrawNode*) {
  onDeck(deck, [](CSoundSource& d) { d.ExitLoop(0); });
}
void FDeck_LoopReloop(int, int, int deck, QVDrawNode*) {
  onDeck(deck, [](CSoundSource& d) { d.ReLoop(); });
}
void FDeck_LoopOutOrReloop(int, int, int deck, QVDrawNode*) {
  onDeck(deck, [](CSoundSource& d) {
    // A snapshot of the loop state decides. A loop whose start is set but still pending counts as
    // running, so the button abandons it and does not recall an older one.
    TDeckLoops const loops = d.state().loops;
    if (loops.active != 0 || loops.inPending != 0) d.ExitLoop(0);
    else d.ReLoop();
  });
}
// Without a loop the length is 0 and so is the change.
void FDeck_LoopLess(int, int, int deck, QVDrawNode*) {
  // ResizeLoop takes the change and not the new length: a loop of 128 asks for -64 and ends at 64.
  onDeck(deck, [](CSoundSource& d) { d.ResizeLoop(d.GetCurrentLoopSize() / -2); });
}
void FDeck_LoopMore(int, int, int deck, QVDrawNode*) {
  // Adding the loop's own length doubles it: 128 plus 128 gives 256.
  onDeck(deck, [](CSoundSource& d) { d.ResizeLoop(d.GetCurrentLoopSize()); });
}
void FDeck_LoopPrev(int, int, int deck, QVDrawNode*) {
  onDeck(deck, [](CSoundSource& d) { d.MoveLoop(-d.GetCurrentLoopSize()); });
}
void FDeck_LoopNext(int, int, int deck, QVDrawNode*) {
  onDeck(deck, [](CSoundSource& d) { d.MoveLoop(d.GetCurrentLoopSize()); });
}

// A fixed-length button's deck call, then the lights.
template <typename Op>
void fixedLoop(int tag, int deck, Op op) {
  // A tag out of range leaves both the deck and the lights alone.
  if (!isLoopTag(tag)) return;
  onDeck(deck, op);
  // The lights follow the deck's answer and not the tag, so they stay right if the deck did not
  // take the requested length.
  UpdateLoopButtonsState(deck);
}
void FDeck_LoopHalfBeats(int, int tag, int deck, QVDrawNode*) {
  fixedLoop(tag, deck, [tag](CSoundSource& d) { d.DoLoopFixed(tag, true); });
}
void FDeck_LoopHalfBeats_RightPress(int, int tag, int deck, QVDrawNode*) {
  fixedLoop(tag, deck, [tag](CSoundSource& d) { d.DoInstantLoopFixed(tag); });
}
void FDeck_LoopHalfBeats_RightRelease(int, int tag, int deck, QVDrawNode*) {
  // Ends the loop begun by the right press. It passes 1 to ExitLoop, where the ordinary out button
  // passes 0.
  fixedLoop(tag, deck, [](CSoundSource& d) { d.ExitLoop(1); });
}

void FDeck_LoopNo_Press(int, int tag, int deck, QVDrawNode*) {
  if (!isLoopSlot(deck, tag)) return;
  onDeck(deck, [tag](CSoundSource& d) { d.SaveOrRecallLoopNo(tag); });
  // Zero starts the hold count that the tick advances. The slot is saved or recalled at once on
  // the press, without waiting to see whether the button is held.
  guiTickState().loopTimer[deck][tag].store(0);
}
void FDeck_LoopNo_Release(int, int tag, int deck, QVDrawNode*) {
  // -1 stops the count, so a short press does not lead to clearing the slot.
  if (isLoopSlot(deck, tag)) guiTickState().loopTimer[deck][tag].store(-1);
}
void emptyLoopSlot(int, int tag, int deck, QVDrawNode*) {
  if (!isLoopSlot(deck, tag)) return;
  // The pair -1, -1 marks the slot as empty. The right press and the clear button share this
  // function.
  onDeck(deck, [tag](CSoundSource& d) { d.SetLoopNo(tag, -1, -1); });
}
// The slot was already emptied on the press, so the release has nothing left to do.
void FDeck_LoopNo_RightRelease(int, int, int, QVDrawNode*) {}

void FDeck_LoopMode_Click(int value, int, int, QVDrawNode*) {
  if (auto* preferences = appState().objects.preferences) preferences->setValue("UseSlipModeForLoops", value != 0 ? 1 : 0, 0, false, false);
}

}  // namespace

void UpdateLoopButtonsState(int deck) {
  CSoundSource* const source = actionDeck(deck);
  if (source == nullptr) return;
  // A length of 256 lights deck_loop_4 alone, and 96 matches no row and turns the whole row dark.
  int const divisions = source->GetLoopSizeIn64Divisions();
  for (int i = 0; i < kFixedLoopButtons; ++i) {
    FixedLoopButton const& b = fixedLoopButton(i);
    auto* button = skinControlAs<QVNodeButton>(b.action, deck);
    // Buttons that do not match are switched off in the same pass, so no earlier light has to be
    // remembered. A skin may lack some of them.
    if (button != nullptr) button->setSwitched(b.divisions == divisions, false);
  }
}

TQVActionHandlerEntry const kLoopHandlers[] = {
    {"FDeck_LoopInEnd", QVHandlerForm::Action, {&FDeck_LoopInEnd}},
    {"FDeck_LoopOut", QVHandlerForm::Action, {&FDeck_LoopOut}},
    {"FDeck_LoopReloop", QVHandlerForm::Action, {&FDeck_LoopReloop}},
    {"FDeck_LoopOutOrReloop", QVHandlerForm::Action, {&FDeck_LoopOutOrReloop}},
    {"FDeck_LoopLess", QVHandlerForm::Action, {&FDeck_LoopLess}},
    {"FDeck_LoopMore", QVHandlerForm::Action, {&FDeck_LoopMore}},
    {"FDeck_LoopPrev", QVHandlerForm::Action, {&FDeck_LoopPrev}},
    {"FDeck_LoopNext", QVHandlerForm::Action, {&FDeck_LoopNext}},
    {"FDeck_LoopHalfBeats", QVHandlerForm::Action, {&FDeck_LoopHalfBeats}},
    {"FDeck_LoopHalfBeats_RightPress", QVHandlerForm::Action, {&FDeck_LoopHalfBeats_RightPress}},
    {"FDeck_LoopHalfBeats_RightRelease", QVHandlerForm::Action, {&FDeck_LoopHalfBeats_RightRelease}},
    {"FDeck_LoopNo_Press", QVHandlerForm::Action, {&FDeck_LoopNo_Press}},
    {"FDeck_LoopNo_Release", QVHandlerForm::Action, {&FDeck_LoopNo_Release}},
    {"FDeck_LoopNo_RightPress", QVHandlerForm::Action, {&emptyLoopSlot}},
    {"FDeck_LoopNo_RightRelease", QVHandlerForm::Action, {&FDeck_LoopNo_RightRelease}},
    {"FDeck_ClearLoopPoint_Click", QVHandlerForm::Action, {&emptyLoopSlot}},
    {"FDeck_LoopMode_Click", QVHandlerForm::Action, {&FDeck_LoopMode_Click}},
};
int const kLoopHandlerCount = static_cast<int>(std::size(kLoopHandlers));
