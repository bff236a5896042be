#include "main_dj/QVPreferencesStandIns.h"

void SetControllerNotification(char const*, int, int) {}
void setKeyLock(int, int) {}
void refreshKaraokeSingersList() {}
void showVideoOverlaysDialog() {}
QVBatchAudioDetection* batchAudioDetection = nullptr;
QVVideoWindowPlacement* getVideoOutputWindow() { return nullptr; }
