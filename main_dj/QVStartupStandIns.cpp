/*
 * Empty versions of two deck steps, so that their callers link and run while knobs and displays
 * stay as they are.
 */
#include "main_dj/QVStartupStandIns.h"

#include <cstring>
#include <memory>
#include <string>

#include "common/QVLogging.h"
#include "gui/QVPreferences.h"
#include "main_dj/QVAppGlobals.h"
#include "main_dj/QVApplicationFolders.h"
#include "main_dj/QVAudioEngine.h"
#include "main_dj/QVMainFrame.h"
#include "main_dj/QVScriptNodes.h"
#include "main_dj/QVSkinSelection.h"
#include "gui_nodes/QVDrawNode.h"
#include "soundio/QVAudioMultiOutput.h"

void setDeckEffectKnobsFromStrips() {}
void detachDeckDisplays() {}




