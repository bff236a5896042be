// The names of the video effects and transitions offered in the skin's drop-downs, and the
// user's stored choices. Effects and transitions exist only with the OpenGL engine; other
// engines offer none. Nothing applies the stored choices: video effects are off.
// Any thread: the choices are atomics, the names constant.
#pragma once

#include <string>

constexpr int kVideoEffectCount = 11;
constexpr int kVideoTransitionCount = 11;

int getVideoEffectsTotal();
int getVideoTransitionsTotal();
// Empty for an index outside 0..10 or an engine other than OpenGL.
std::string getVideoEffectName(int index);
std::string getVideoTransitionName(int index);

// Stores the deck's effect when `force` is set or the value differs.
void setVideoEffect(int deck, int effect, int force);
int getVideoEffect(int deck);
void setVideoTransition(int transition);
int getVideoTransition();

// The same in the form the skin binding calls them: `openGL` 0 asks for another engine's
// lists (none), names are copied into a buffer of at least 64 bytes.
int getVideoEffectsTotal(int openGL);
int getVideoTransitionsTotal(int openGL);
void getVideoEffectName(int openGL, int index, char* buffer);
void getVideoTransitionName(int openGL, int index, char* buffer);
void setVideoEffect(int openGL, int deck, int effect, int force);
void setVideoTransition(int openGL, int transition);
