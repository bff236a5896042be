#include "main_dj/QVPreferencesStandIns.h"

void SetControllerNotification(char const*, int, int) {}
void FAutoMixNext(int, QVDrawNode*) {}
void setKeyLock(int, int) {}
void refreshKaraokeSingersList() {}
void showVideoOverlaysDialog() {}
bool runFromIDE = false;
QVBatchAudioDetection* batchAudioDetection = nullptr;
QVSkinSelection* getSkinSelection() { return nullptr; }
QVVideoWindowPlacement* getVideoOutputWindow() { return nullptr; }
void browserRemovePlugin(QVDrawNode*, int) {}
void browserExpandOrCollapseSpecialNode(QVDrawNode*, int, bool) {}
