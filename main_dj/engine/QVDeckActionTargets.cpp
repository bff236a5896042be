/*
 * Turns a deck index into a pointer into the running engine, testing the engine and the range
 * before it touches either.
 */
#include "main_dj/engine/QVDeckActionTargets.h"

#include "main_dj/frame/QVAppGlobals.h"
#include "main_dj/engine/QVAudioEngine.h"
#include "main_dj/frame/QVAppState.h"

CSoundSource* actionDeck(int deck) {
  if (appState().objects.audioEngine == nullptr || deck < 0 || deck >= QVAudioEngine::kDecks) return nullptr;
  return &appState().objects.audioEngine->deck(deck);
}
