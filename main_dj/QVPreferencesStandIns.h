// Stand-ins for functions that other parts of the application provide, used by the
// preferences system until those parts are in. Each does nothing (or reports "none"); the
// real functions replace this file and its .cpp.
#pragma once

#include "main_dj/QVAppBrowser.h"

#include "main_dj/QVAppSkinSelection.h"
#include "main_dj/QVAppVideoWindow.h"

class QVBatchAudioDetection;
class QVDrawNode;
class QVSkinSelection;
class QVVideoWindowPlacement;

