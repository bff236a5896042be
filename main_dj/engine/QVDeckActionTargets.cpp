#include "main_dj/engine/QVDeckActionTargets.h"

#include "main_dj/frame/QVAppGlobals.h"
#include "main_dj/engine/QVAudioEngine.h"

CSoundSource* actionDeck(int deck) {
  if (theAudioEngine == nullptr || deck < 0 || deck >= QVAudioEngine::kDecks) return nullptr;
  return &theAudioEngine->deck(deck);
}
