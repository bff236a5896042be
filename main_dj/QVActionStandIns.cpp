#include "main_dj/QVActionStandIns.h"

void processAutoMix(int&) {}
void autoMixDeckTrigger(int, int, int) {}
