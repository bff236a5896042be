// The application's one skin selection, over the main frame and the settings store. Made on
// first use once the main frame exists (the settings dialog lists the skins before the store
// is made); deleted at shutdown.
//
// Main thread.
#pragma once

class QVDrawNode;
class QVSkinSelection;
struct TQVHandlerTable;

// Null while there is no main frame.
QVSkinSelection* getSkinSelection();
void destroySkinSelection();

// A skin by (part of) its name, as a script or controller asks; false when none matches.
bool changeSkin(char const* name);

// The skin's RELOAD and MIDI reload controls (release handlers): the chosen skin again, and
// the controllers rebuilt with a MIDI rescan.
void reloadSkin(int value, int tag, int deck, QVDrawNode* node);
void reloadMidi(int value, int tag, int deck, QVDrawNode* node);
TQVHandlerTable skinSelectionActionHandlers();
