#include "main_dj/QVActionStandIns.h"

#include "opengl_directx/QVShaders.h"

namespace {
constexpr int kVideoEffectCount = 11;
int storedEffects[2] = {0, 0};
int storedTransition = 0;
}  // namespace

int getVideoEffectsTotal(int openGL) { return openGL != 0 ? kVideoEffectCount : 0; }

void getVideoEffectName(int openGL, int index, char* buffer) {
  if (buffer == nullptr) return;
  buffer[0] = '\0';
  if (openGL != 0) getVideoEffectGLSLName(index, buffer);
}

int getVideoTransitionsTotal(int openGL) { return openGL != 0 ? kVideoEffectCount : 0; }

void getVideoTransitionName(int openGL, int index, char* buffer) {
  if (buffer == nullptr) return;
  buffer[0] = '\0';
  if (openGL != 0) getVideoTransitionGLSLName(index, buffer);
}

void setVideoEffect(int, int deck, int effect, int force) {
  if (deck < 0 || deck > 1) return;
  if (force != 0 || storedEffects[deck] != effect) storedEffects[deck] = effect;
}

void setVideoTransition(int, int transition) { storedTransition = transition; }

void processAutoMix(int&) {}
void autoMixDeckTrigger(int, int, int) {}
void UpdateLoopButtonsState(int) {}
void UpdatePitchKeyLabel(int) {}
void FDeck_CuePoint(int, int, int) {}
