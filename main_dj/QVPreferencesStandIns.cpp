#include "main_dj/QVPreferencesStandIns.h"

void SetControllerNotification(char const*, int, int) {}
void FAutoMixNext(int, QVDrawNode*) {}
void setKeyLock(int, int) {}
void refreshKaraokeSingersList() {}
void showVideoOverlaysDialog() {}
QVVideoWindowPlacement* getVideoOutputWindow() { return nullptr; }
