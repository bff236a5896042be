/*
 * Answers from the mixer and the deck state, with fixed answers for the mixer questions when no
 * engine exists.
 */
#include "main_dj/engine/QVEngineReads.h"

#include "dsp/mixer/CQVMixer.h"
#include "dsp/deck/CSoundSource.h"
#include "main_dj/engine/QVAudioEngine.h"
#include "main_dj/frame/QVAppState.h"

namespace {

CQVMixer const* mixer() {
  QVAudioEngine* const engine = appState().objects.audioEngine;
  return engine != nullptr ? &engine->mixer() : nullptr;
}

}  // namespace

bool deckIsMonitored(int deck) {
  CQVMixer const* m = mixer();
  if (m == nullptr || deck < 0 || deck >= QVAudioEngine::kDecks) return false;
  int const cueMix = m->GetCuePFLMixPosition();
  // The two ranges overlap: 29 gives deck A alone, 30 to 97 gives both decks, and 98 gives deck B
  // alone.
  return deck == 0 ? cueMix < kCueMixOnlyDeckBFrom : cueMix >= kCueMixOnlyDeckABelow;
}

int crossfaderPosition() {
  CQVMixer const* m = mixer();
  return m != nullptr ? m->GetCrossfaderPosition() : QVAudioEngine::kCrossfaderStart;
}

int pitchSliderPositionOf(TDeckState const& state) {
  // During a bend the pitch saved in the bend state is used. The slider has the opposite sign, so
  // a pitch of 300 gives -300.
  bool const bending = state.bend.upActive != 0 || state.bend.downActive != 0;
  return -(bending ? state.bend.savedPitch : state.transport.pitch);
}
