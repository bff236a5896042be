// What the deck actions act on: the engine's deck for an action's deck index. The actions run
// on whichever thread delivers the control event (the main thread for mouse and keys, the
// render thread for scripts and controllers), and they can be reached before start-up made
// the engine or after shutdown took it down, so every one asks here and tests the answer.
#pragma once

class CSoundSource;

// Deck 0 (A) or 1 (B) of the running engine; null without an engine or for any other index.
CSoundSource* actionDeck(int deck);

// Calls op(deck) when the deck exists.
template <typename Op>
void onDeck(int deck, Op op) {
  if (CSoundSource* source = actionDeck(deck)) op(*source);
}
