/*
 * Passes scratch gestures from the deck display, jog wheels and wheel controls to the deck they
 * name, and does nothing when the deck is missing. A gesture is a begin, moves and an end on the
 * same deck; display and wheel gestures share the deck's mouse scratch calls, while MIDI jogs have
 * their own call. Jog scratches get no end event here, so a periodic pass over the decks lets them
 * run out.
 */
#include "main_dj/actions/QVScratchActions.h"

#include <iterator>

#include "dsp/deck/CSoundSource.h"
#include "dsp/live/CLiveInputSource.h"
#include "gui_nodes/QVDrawNode.h"
#include "main_dj/frame/QVAppGlobals.h"
#include "main_dj/engine/QVAudioEngine.h"
#include "main_dj/frame/QVAppState.h"

namespace {

// An untouched jog scratch ends once its counter passes this many ticks.
constexpr int kScratchTickLimit = 7;
// Passed unchanged with each jog message.
constexpr int kJogPreviousIsButton = 0;
constexpr int kJogHidSpeed = 88;

// Guards the handlers: without an engine, or for a deck number out of range, they get null and
// skip the call.
CSoundSource* deckOf(int deck) {
  if (appState().objects.audioEngine == nullptr || deck < 0 || deck >= QVAudioEngine::kDecks) return nullptr;
  return &appState().objects.audioEngine->deck(deck);
}

// The display passes 1 as value when it lies vertically: then the pointer's y is followed.
int pointerAlong(int vertical, int x, int y, QVDrawNode const* node) {
  // Adds the node's own position to the pointer's: x 30 on a node at 200 gives 230. Begin and move
  // must use the same axis and offset, or the first move would look like a jump.
  if (vertical == 0) return x + static_cast<int>(node != nullptr ? node->posX : 0);
  return y + static_cast<int>(node != nullptr ? node->posY : 0);
}

void FDeck_Scratch_Begin(int value, int x, int y, int, int, int deck, QVDrawNode* node) {
  if (CSoundSource* d = deckOf(deck)) d->ScratchMouseBegin(pointerAlong(value, x, y, node), 0);
}

void FDeck_Scratch_Move(int value, int x, int y, int, int, int deck, QVDrawNode* node) {
  if (CSoundSource* d = deckOf(deck)) d->ScratchMouseMove(pointerAlong(value, x, y, node));
}

void FDeck_Scratch_End(int, int, int deck, QVDrawNode*) {
  if (CSoundSource* d = deckOf(deck)) d->ScratchMouseEnd();
}

void FDeck_MIDI_Scratch(int value, int x, int, int button, int, int deck, QVDrawNode*) {
  if (CSoundSource* d = deckOf(deck)) d->ScratchJogWheelMove(value, button, x, kJogPreviousIsButton, kJogHidSpeed);
}

// A wheel has no pointer position, so -1 is passed in its place, and the second argument is 1
// where the display passes 0.
void FDeck_Scratch_Begin_Wheel(int, int, int deck, QVDrawNode*) {
  if (CSoundSource* d = deckOf(deck)) d->ScratchMouseBegin(-1, 1);
}

// The wheel's value goes through as it is, without a node offset.
void FDeck_Scratch_Move_Wheel(int value, int, int, int, int, int deck, QVDrawNode*) {
  if (CSoundSource* d = deckOf(deck)) d->ScratchMouseMove(value);
}

void FDeck_Scratch_End_Wheel(int, int, int deck, QVDrawNode*) {
  if (CSoundSource* d = deckOf(deck)) d->ScratchMouseEnd();
}

void FDeck_JogWheel_Scratch_Mode(int, int, int deck, QVDrawNode*) {
  CSoundSource* d = deckOf(deck);
  if (d == nullptr || d->GetLength() <= 0) return;
  // Taken once, so both tests below look at the same copy. The mode changes only on a loaded,
  // playing deck that is not being scratched.
  TDeckTransport const transport = d->state().transport;
  if (transport.playing == 0 || transport.scratching != 0) return;
  d->ToggleJogScratchMode();
}

void FDeck_TimecodeRelative(int value, int, int deck, QVDrawNode*) {
  // Repeats deckOf()'s checks because the target is the deck's live input, not its sound source.
  if (appState().objects.audioEngine == nullptr || deck < 0 || deck >= QVAudioEngine::kDecks) return;
  appState().objects.audioEngine->deckInput(deck).SetKeepPosition(value);
}

void doNothing(int, int, int, QVDrawNode*) {}

}  // namespace

// One pass over the decks per call, without a loop or wait of its own, so the caller sets the pace
// of the tick limit. It returns true even without an engine.
bool scratch_thread_function(void*) {
  for (int deck = 0; deck < QVAudioEngine::kDecks; ++deck) {
    if (CSoundSource* d = deckOf(deck)) d->ScratchTimerUpdate(kScratchTickLimit);
  }
  return true;
}

// The form has to match the function's parameters: Move handlers take seven, Action handlers four.
TQVActionHandlerEntry const kScratchHandlers[] = {
    {"FDeck_Scratch_Begin", QVHandlerForm::Move, {&FDeck_Scratch_Begin}},
    {"FDeck_Scratch_Move", QVHandlerForm::Move, {&FDeck_Scratch_Move}},
    {"FDeck_Scratch_End", QVHandlerForm::Action, {&FDeck_Scratch_End}},
    {"FDeck_MIDI_Scratch", QVHandlerForm::Move, {&FDeck_MIDI_Scratch}},
    {"FDeck_Scratch_Begin_Wheel", QVHandlerForm::Action, {&FDeck_Scratch_Begin_Wheel}},
    {"FDeck_Scratch_Move_Wheel", QVHandlerForm::Move, {&FDeck_Scratch_Move_Wheel}},
    {"FDeck_Scratch_End_Wheel", QVHandlerForm::Action, {&FDeck_Scratch_End_Wheel}},
    {"FDeck_JogWheel_Scratch_Mode", QVHandlerForm::Action, {&FDeck_JogWheel_Scratch_Mode}},
    {"FDeck_TimecodeRelative", QVHandlerForm::Action, {&FDeck_TimecodeRelative}},
    {"FDeck_AnalogIn", QVHandlerForm::Action, {&doNothing}},
    {"FDeck_TimecodeIn", QVHandlerForm::Action, {&doNothing}},
};
int const kScratchHandlerCount = static_cast<int>(std::size(kScratchHandlers));
