// The learned keyboard and MIDI shortcuts on disk: "shortcuts_kb.xml" and
// "shortcuts_midi.xml" in the per-user Settings folder. Controls are named by action and
// deck, so the files survive a change of skin. Start-up reads them after the tables are
// cleared; shutdown writes them from the controls' own records.
//
// The files are user-editable: rows out of the tables' ranges are ignored. A file that is
// there but cannot be read is reported (log and a notice for the user, naming it) and kept
// as a dated copy before the next save replaces it, so learned shortcuts are never silently
// lost. Writes go to a temporary file that replaces the old one only when complete.
//
// Main thread (start-up, shutdown), through the main frame's node manager.
#pragma once

#include <string>

// Both return 0: a missing file maps nothing and is no error.
int FLoadShortcuts_KB(char const* path);
// The keyboard shortcuts start-up maps: the user's file once there is one (even one that maps
// nothing: keys the user cleared stay cleared), else the default keys shipped with the
// resources ("shortcuts/shortcuts_kb.xml"), so that a first start has keys for the decks.
// Shutdown then writes them to the user's file, where learned changes are kept.
int FLoadShortcuts_KB_OrDefaults(char const* userPath);
// Where the shipped default keys are.
std::string defaultShortcutsPath_KB();
int FLoadShortcuts_MIDI(char const* path);
void FSaveShortcuts_KB(char const* path);
void FSaveShortcuts_MIDI(char const* path);
