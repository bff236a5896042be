#include "main_dj/QVActionStandIns.h"

void processAutoMix(int&) {}
void autoMixDeckTrigger(int, int, int) {}
void UpdateLoopButtonsState(int) {}
void UpdatePitchKeyLabel(int) {}
void FDeck_CuePoint(int, int, int) {}
int currentFxBankOfDeck(int, int) { return 0; }
