// Stand-ins for functions that other parts of the application provide, used by the
// preferences system until those parts are in. Each does nothing (or reports "none"); the
// real functions replace this file and its .cpp.
#pragma once

#include "main_dj/QVAppSkinSelection.h"

class QVBatchAudioDetection;
class QVDrawNode;
class QVSkinSelection;
class QVVideoWindowPlacement;

// Engine notifications for controllers and skin scripts.
void SetControllerNotification(char const* name, int deck, int value);
// Automatic mixing: starts the next crossfade.
void FAutoMixNext(int deck, QVDrawNode* node);
// Key lock of a deck.
void setKeyLock(int deck, int value);
// The video overlay editor.
void showVideoOverlaysDialog();
// The whole-file analyser of the analysis worker; null while none exists.
extern QVBatchAudioDetection* batchAudioDetection;
// The main frame's video output window; null while none exists.
QVVideoWindowPlacement* getVideoOutputWindow();
// The library browser node (action "browser"): the streaming-service plug-in is id 2; special
// nodes 0 user lists, 1 iTunes, 2 favourites, 3 file system, 4 streaming service.
void browserRemovePlugin(QVDrawNode* browser, int pluginId);
void browserExpandOrCollapseSpecialNode(QVDrawNode* browser, int node, bool expand);
