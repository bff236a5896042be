// The look-up tables from keys and MIDI messages to skin controls, one set for the process
// (shortcutTables()). `keys` maps a key code and modifier mask to a control's (action, deck);
// `midiNotes` and `midiControllers` map a number on a channel, indexed by number first. A mapped
// control is the node-table node of action + 639 x (deck + 1). The tables are fixed-size so
// that a look-up is one array access on the render or main thread.
//
// Threads: cleared at start-up and filled by the shortcut files before the controls are
// used; afterwards MIDI learning (render thread) writes only the MIDI tables and key
// learning (main thread) only the key table.
//
// Modifier masks are those of the key codes: 1 + 16 is Command, which the toolkit reports as
// Ctrl on Linux, 2 alt, 4 shift, 8 meta (the Super key). Files learned anywhere use the same
// masks.
#pragma once

class QVDrawNode;
class QVNodeManager;

constexpr int kShortcutKeyCodes = 8192;
constexpr int kShortcutKeyMasks = 32;
constexpr int kShortcutMidiNumbers = 256;
constexpr int kShortcutMidiChannels = 16;

struct TQVKeyMapping {
  int action = -1;
  int deck = -1;
};

struct TQVMidiMapping {
  int action = -1;
  int deck = -1;  // -1 for a global control
  unsigned char toggle = 0;
  unsigned char noteOnSeen = 0;  // while learning
};

struct QVShortcutTables {
  TQVKeyMapping keys[kShortcutKeyCodes][kShortcutKeyMasks];
  TQVMidiMapping midiNotes[kShortcutMidiNumbers][kShortcutMidiChannels];
  TQVMidiMapping midiControllers[kShortcutMidiNumbers][kShortcutMidiChannels];
  // The key slot the next learned key goes into, shared by every control; never reset (key
  // learning, main thread only).
  int nextLearnedKeySlot = 0;
};
QVShortcutTables& shortcutTables();

// Every entry unmapped.
void clearShortcutTables();

bool isShortcutKeyInRange(int key, int modifiers);
bool isShortcutMidiInRange(int number, int channel);

// The node manager shortcuts reach: the main frame's, when there is one. Null without.
QVNodeManager* shortcutNodeManager();
// Whether the main frame takes input now (false without one).
bool shortcutFrameEnabled();
// Drives the dispatch without a window (tests, tools): the manager named here stands in for
// the frame's, taking input, until it is set back to null.
void setShortcutNodeManagerOverride(QVNodeManager* manager);
// The control of (action, deck) in that manager; null for an unmapped entry.
QVDrawNode* shortcutControl(QVNodeManager* manager, int action, int deck);
