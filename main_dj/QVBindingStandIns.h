// Stand-ins for the render layer's video effect and transition registry, which is being built
// alongside. The drop-downs list the names through these; the video mixer's effect choice is
// stored here until the registry replaces it.
#pragma once

int getVideoEffectsTotal(int openGL);
void getVideoEffectName(int openGL, int index, char* buffer);
int getVideoTransitionsTotal(int openGL);
void getVideoTransitionName(int openGL, int index, char* buffer);
void setVideoEffect(int openGL, int deck, int effect, int force);
void setVideoTransition(int openGL, int transition);
