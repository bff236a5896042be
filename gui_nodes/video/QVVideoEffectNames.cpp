/*
 * Looks names up by index in two fixed tables and keeps the chosen numbers in atomics, an effect
 * for each of two decks and one transition. The lookups come in two forms: one asks QVTexture for
 * the engine, the other is told it by the caller and fills the caller's buffer. The setters that
 * take an engine ignore it and share the same stored choices.
 */
#include "gui_nodes/video/QVVideoEffectNames.h"

#include <array>
#include <atomic>
#include <cstdio>

#include "opengl_directx/QVTexture.h"

namespace {

// A list shorter than its count would still compile and leave null entries that the lookups cannot
// handle, so names and count must change together.
constexpr std::array<char const*, kVideoEffectCount> kEffectNames = {
    "None", "Water", "ZoomBlur", "Invert", "Toon", "Tiles", "Red", "Green", "Blue", "B/W", "Sepia"};
constexpr std::array<char const*, kVideoTransitionCount> kTransitionNames = {
    "Fade", "Cut", "Slide H", "Slide V", "Wave", "Circle", "Swipe H", "Swipe V", "Pixelate", "Blinds", "Blur"};

std::array<std::atomic<int>, 2> currentEffect{};
std::atomic<int> currentTransition{0};

bool openGL() { return QVTexture::renderEngine() == kRenderEngineOpenGL; }

template <std::size_t N>
std::string nameAt(std::array<char const*, N> const& names, int index) {
  if (!openGL() || index < 0 || index >= static_cast<int>(N)) return {};
  return names[static_cast<std::size_t>(index)];
}

bool validDeck(int deck) { return deck == 0 || deck == 1; }

}  // namespace

int getVideoEffectsTotal() { return openGL() ? kVideoEffectCount : 0; }
int getVideoTransitionsTotal() { return openGL() ? kVideoTransitionCount : 0; }
std::string getVideoEffectName(int index) { return nameAt(kEffectNames, index); }
std::string getVideoTransitionName(int index) { return nameAt(kTransitionNames, index); }

void setVideoEffect(int deck, int effect, int force) {
  if (!validDeck(deck)) return;
  std::atomic<int>& slot = currentEffect[static_cast<std::size_t>(deck)];
  // The number is not checked against the list; a value outside it is stored and simply has no
  // name.
  if (force != 0 || slot.load() != effect) slot.store(effect);
}

// A deck other than 0 or 1 reads as 0, the same as "None".
int getVideoEffect(int deck) { return validDeck(deck) ? currentEffect[static_cast<std::size_t>(deck)].load() : 0; }
void setVideoTransition(int transition) { currentTransition.store(transition); }
int getVideoTransition() { return currentTransition.load(); }

// The binding's forms: the caller says which engine the lists are for, since start-up fills
// the drop-downs before the render thread has chosen its engine.
namespace {

constexpr size_t kNameBufferBytes = 64;

template <std::size_t N>
void copyNameAt(std::array<char const*, N> const& names, int openGL, int index, char* buffer) {
  if (buffer == nullptr) return;
  // Ended first, so a refused engine or index leaves an empty string and not the buffer's old
  // text.
  buffer[0] = '\0';
  if (openGL == 0 || index < 0 || index >= static_cast<int>(N)) return;
  // The size is the caller's promise and cannot be checked here; a name over 63 bytes would be
  // cut.
  std::snprintf(buffer, kNameBufferBytes, "%s", names[static_cast<std::size_t>(index)]);
}

}  // namespace

int getVideoEffectsTotal(int openGL) { return openGL != 0 ? kVideoEffectCount : 0; }
int getVideoTransitionsTotal(int openGL) { return openGL != 0 ? kVideoTransitionCount : 0; }
void getVideoEffectName(int openGL, int index, char* buffer) { copyNameAt(kEffectNames, openGL, index, buffer); }
void getVideoTransitionName(int openGL, int index, char* buffer) {
  copyNameAt(kTransitionNames, openGL, index, buffer);
}
// Three arguments select the other overload, so this does not call itself.
void setVideoEffect(int, int deck, int effect, int force) { setVideoEffect(deck, effect, force); }
void setVideoTransition(int, int transition) { setVideoTransition(transition); }
