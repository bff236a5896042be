#include "main_dj/QVActionStandIns.h"

int currentFxBankOfDeck(int, int) { return 0; }
