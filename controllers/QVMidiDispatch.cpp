/*
 * Turns a MIDI message into an action on a skin control, or into a new mapping while learning.
 * GUISynched_MIDICallback filters the message and picks the path: dispatchNormal looks up the
 * table entry by number and channel and plays it on the control, learn writes that entry for the
 * focused control. Both work on shortcutTables() and must stay behind the range check, since they
 * index the tables directly.
 */
#include "controllers/QVMidiDispatch.h"

#include "controllers/QVShortcutTables.h"
#include "gui_nodes/QVDrawNode.h"
#include "gui_nodes/QVNodeManager.h"

namespace {

constexpr int kNoteOff = 0x80;
constexpr int kNoteOn = 0x90;
constexpr int kControlChange = 0xB0;
constexpr int kPressVelocity = 127;

void deliver(QVDrawNode* node, int status, int channel, int data1, int value, int deck, int timeOffsetMs) {
  node->executeActionInternal(kNodeMidi, status, 0, 0, 0, -1, timeOffsetMs, channel, data1, value, L' ', deck);
}

void dispatchNormal(QVNodeManager* manager, int status, int channel, int data1, int data2, int timeOffsetMs) {
  bool const isController = status == kControlChange;
  QVShortcutTables const& tables = shortcutTables();
  TQVMidiMapping const& entry = isController ? tables.midiControllers[data1][channel] : tables.midiNotes[data1][channel];
  QVDrawNode* control = shortcutControl(manager, entry.action, entry.deck);
  if (control == nullptr) return;
  // Without toggle the data passes unchanged, so a note-off reaches the control as a message of
  // its own. Controllers take this path whatever their entry holds.
  if (isController || entry.toggle == 0) {
    deliver(control, status, channel, data1, data2, entry.deck, timeOffsetMs);
    return;
  }
  // A device that sends one message per press: each message is a whole press.
  deliver(control, kNoteOn, channel, data1, kPressVelocity, entry.deck, timeOffsetMs);
  deliver(control, kNoteOff, channel, data1, 0, entry.deck, timeOffsetMs);
}

// Must run before the entry is overwritten, as the old owner is found through it. learn sets the
// focused control's shortcut afterwards, so a control that already owned the entry gets its
// shortcut back.
void releasePreviousOwner(QVNodeManager* manager, TQVMidiMapping const& entry) {
  if (QVDrawNode* previous = shortcutControl(manager, entry.action, entry.deck)) {
    previous->setMIDIShortcut(0, false, -1, false);
  }
}

// A control answers one MIDI message only: its other entries go.
void clearOtherEntries(int action, int deck, int keepNumber, int keepChannel) {
  QVShortcutTables& tables = shortcutTables();
  for (TQVMidiMapping(*table)[kShortcutMidiChannels] : {tables.midiNotes, tables.midiControllers}) {
    for (int number = 0; number < kShortcutMidiNumbers; ++number) {
      for (int channel = 0; channel < kShortcutMidiChannels; ++channel) {
        TQVMidiMapping& entry = table[number][channel];
        // Action and deck must both match, so learning a message for deck 0 leaves the same
        // action's mapping on deck 1 alone.
        if (entry.action != action || entry.deck != deck) continue;
        if (number == keepNumber && channel == keepChannel) continue;
        entry = TQVMidiMapping{};
      }
    }
  }
}

void learn(QVNodeManager* manager, int status, int channel, int data1, int data2) {
  QVDrawNode* focused = manager->learnTarget();
  if (focused == nullptr || focused->getTotalShortcutsMIDI() < 1) return;
  int const action = focused->id;
  int const deck = focused->deck;
  if (status == kControlChange) {
    TQVMidiMapping& entry = shortcutTables().midiControllers[data1][channel];
    releasePreviousOwner(manager, entry);
    entry = TQVMidiMapping{action, deck, 0, 0};
    focused->setMIDIShortcut(channel, false, data1, false);
  } else {
    TQVMidiMapping& entry = shortcutTables().midiNotes[data1][channel];
    releasePreviousOwner(manager, entry);
    // A note-on with velocity 0 counts as a note-off. On a fresh entry, velocity 100 then 0 gives
    // seen 1, then toggle 0 and seen 0; a lone velocity 0 finds seen 0 and sets toggle 1.
    bool const noteOff = status == kNoteOff || data2 == 0;
    unsigned char toggle = entry.toggle;
    unsigned char seen = entry.noteOnSeen;
    if (!noteOff) {
      seen = 1;
    } else if (seen != 0) {
      // On then off for one press: each message is half a press.
      toggle = 0;
      seen = 0;
    } else {
      toggle = 1;
    }
    entry = TQVMidiMapping{action, deck, toggle, seen};
    focused->setMIDIShortcut(channel, true, data1, toggle != 0);
  }
  clearOtherEntries(action, deck, data1, channel);
}

}  // namespace

void GUISynched_MIDICallback(void*, int status, int channel, int data1, int data2, int timeOffsetMs) {
  QVNodeManager* manager = shortcutNodeManager();
  if (manager == nullptr) return;
  if (status != kControlChange && status != kNoteOn && status != kNoteOff) return;
  // Both paths use data1 and channel as table indexes without checking them again, and data1 can
  // be -1 for a one-byte message.
  if (!isShortcutMidiInRange(data1, channel)) return;
  if (manager->isLearnMode()) learn(manager, status, channel, data1, data2);
  else dispatchNormal(manager, status, channel, data1, data2, timeOffsetMs);
}
