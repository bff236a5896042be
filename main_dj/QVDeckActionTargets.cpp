#include "main_dj/QVDeckActionTargets.h"

#include "main_dj/QVAppGlobals.h"
#include "main_dj/QVAudioEngine.h"

CSoundSource* actionDeck(int deck) {
  if (theAudioEngine == nullptr || deck < 0 || deck >= QVAudioEngine::kDecks) return nullptr;
  return &theAudioEngine->deck(deck);
}
