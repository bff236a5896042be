#include "main_dj/QVPreferencesStandIns.h"

void SetControllerNotification(char const*, int, int) {}
void showVideoOverlaysDialog() {}
