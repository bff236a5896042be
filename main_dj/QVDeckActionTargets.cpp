/*
 * Turns a deck index into that deck's player, or null without an engine or outside 0 to kDecks -
 * 1.
 */
#include "main_dj/QVDeckActionTargets.h"

#include "main_dj/QVAppGlobals.h"
#include "main_dj/QVAppState.h"
#include "main_dj/QVAudioEngine.h"

CSoundSource* actionDeck(int deck) {
  if (appState().objects.audioEngine == nullptr || deck < 0 || deck >= QVAudioEngine::kDecks) return nullptr;
  return &appState().objects.audioEngine->deck(deck);
}
