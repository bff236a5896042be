// Turns what the toolkit reports for a character event into our key code and modifier mask
// (QVKeyCodes.h). Called by the main frame on the main thread; takes plain numbers, so the
// frame reads the event and nothing here depends on the toolkit's event classes.
#pragma once

struct QVKeyPress {
  int key = 0;        // our key code; 0 when the press names no key we route
  int modifiers = 0;  // kModCtrl | kModAlt | kModShift | kModCmd
};

// toolkitKey: the event's key code (WXK_*); character: its Unicode character (0 when none);
// toolkitModifiers: its wxMOD_* bits.
QVKeyPress kbTranslateToolkitKeyPress(int toolkitKey, int character, int toolkitModifiers);
