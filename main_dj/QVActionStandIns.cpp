#include "main_dj/QVActionStandIns.h"

void UpdateLoopButtonsState(int) {}
void UpdatePitchKeyLabel(int) {}
void FDeck_CuePoint(int, int, int) {}
void FDeck_LoadNext(int, int, int, QVDrawNode*) {}
int PlayAfterLoading[2] = {0, 0};
void FDeck_Sync(int, int) {}
void FDeck_ResetPitch(int) {}
