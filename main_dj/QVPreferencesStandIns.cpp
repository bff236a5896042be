#include "main_dj/QVPreferencesStandIns.h"

void SetControllerNotification(char const*, int, int) {}
void FAutoMixNext(int, QVDrawNode*) {}
void showVideoOverlaysDialog() {}
QVBatchAudioDetection* batchAudioDetection = nullptr;
