/*
 * Keeps one display snapshot for each deck, overwritten by every take and read by reference in
 * between.
 */
#include "main_dj/frame/QVAppState.h"
#include "main_dj/engine/QVDeckFrameSnapshots.h"

#include "dsp/deck/CSoundSource.h"
#include "main_dj/frame/QVAppGlobals.h"
#include "main_dj/engine/QVAudioEngine.h"

namespace {

DeckDisplaySnapshot frameSnapshots[QVAudioEngine::kDecks];  // render thread only
DeckDisplaySnapshot const noDeck;

bool isDeck(int deck) { return deck >= 0 && deck < QVAudioEngine::kDecks; }

}  // namespace

DeckDisplaySnapshot const& takeDeckFrameSnapshot(int deck) {
  if (!isDeck(deck)) return noDeck;
  // Without an engine the slot is overwritten with a default snapshot, so the last track's state
  // does not linger on screen.
  frameSnapshots[deck] = appState().objects.audioEngine != nullptr ? appState().objects.audioEngine->deck(deck).displaySnapshot() : DeckDisplaySnapshot{};
  return frameSnapshots[deck];
}

DeckDisplaySnapshot const& deckFrameSnapshot(int deck) { return isDeck(deck) ? frameSnapshots[deck] : noDeck; }
