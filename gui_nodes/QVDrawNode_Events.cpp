/*
 * Filters incoming events before a node's own action sees them, and keeps its shortcuts and
 * handler slots. An event passes learn mode first, then double-click detection, and only then
 * reaches executeAction, possibly with a changed code. Every shortcut change rebuilds the hint
 * text from the stored keys and MIDI values.
 */
#include <cstdio>

#include "gui_nodes/QVDrawNode.h"
#include "gui_nodes/QVKeyCodes.h"
#include "gui_nodes/QVNodeManager.h"

bool QVDrawNode::executeAction(int, int, float, float, int, int, int, int, int, int, wchar_t, int) { return false; }

bool QVDrawNode::swallowedByLearnMode(int code) {
  if (manager == nullptr || !manager->isLearnMode() || !getCanUseLearn()) return false;
  // Only the pointer events (0..7) are learn gestures; keys, MIDI, focus and drags still
  // reach the node so that the learned input itself can be taken.
  if (code < kNodeButtonDown || code > kNodeWheelHorizontal) return false;
  // A press picks the node to learn; the other pointer events are swallowed without effect, so the
  // release does not trigger the action either.
  if (code == kNodeButtonDown) manager->setLearnTarget(this);
  return true;
}

bool QVDrawNode::isDoubleClick(int code, int button) {
  // The timer exists only while double-clicks are allowed, so its presence is the switch.
  if (code != kNodeButtonDown || button != 0 || doubleClickTimer == nullptr) return false;
  doubleClickTimer->takeNewMeasurement();
  // The first press has no earlier one to be compared with.
  if (doubleClickTimer->measurements < 2) return false;
  int64_t const gapMs = doubleClickTimer->latest - doubleClickTimer->previous;
  // A gap of 300 ms counts, as does exactly 500; exactly 100 does not.
  return gapMs > kDoubleClickMinMs && gapMs <= kDoubleClickMaxMs;
}

bool QVDrawNode::executeActionInternal(int code, int value, float x, float y, int button, int key, int modifiers,
                                       int i1, int i2, int i3, wchar_t character, int last) {
  // Tested first, so a press taken by learn mode is not measured as half of a double-click.
  if (swallowedByLearnMode(code)) return true;
  if (isDoubleClick(code, button)) code = kNodeDoubleClick;
  return executeAction(code, value, x, y, button, key, modifiers, i1, i2, i3, character, last);
}

void QVDrawNode::setDoubleClickAllowed(bool allowed) {
  doubleClickAllowed = allowed;
  if (!allowed) {
    doubleClickTimer.reset();
  } else if (doubleClickTimer == nullptr) {
    // Allowing it again when already allowed keeps the running timer and its last press.
    doubleClickTimer = std::make_unique<QVHighPrecisionTimeCounter>();
  }
}

// --- Shortcuts ---

void QVDrawNode::setKBShortcut(int slot, int key, int modifiers) {
  // The node's slot total is the bound, and it must stay within kMaxShortcutsKB, the size of both
  // arrays. With the default total of 0 nothing is stored.
  if (slot < 0 || slot >= totalShortcutsKB) return;
  kbKeys[slot] = key;
  kbModifiers[slot] = modifiers;
  updateShortcutsString();
}

void QVDrawNode::getKBShortcut(int slot, int& key, int& modifiers) const {
  if (slot < 0 || slot >= totalShortcutsKB) {
    key = 0;
    modifiers = 0;
    return;
  }
  key = kbKeys[slot];
  modifiers = kbModifiers[slot];
}

void QVDrawNode::setMIDIShortcut(int channel, bool isKey, int number, bool toggle) {
  midiChannel = channel;
  midiIsKey = isKey;
  midiNumber = number;
  midiToggle = toggle;
  updateShortcutsString();
}

void QVDrawNode::getMIDIShortcut(int& channel, bool& isKey, int& number, bool& toggle) const {
  channel = midiChannel;
  isKey = midiIsKey;
  number = midiNumber;
  toggle = midiToggle;
}

void QVDrawNode::runKBShortcut(int slot) {
  // The slot number travels in the key argument. Learn mode lets this event through because its
  // code, 12, lies outside the pointer range.
  executeActionInternal(kNodeShortcut, -1, -1.0f, -1.0f, -1, slot, 0, -1, -1, -1, L' ', -1);
}

void QVDrawNode::updateShortcutsString() {
  QVString midiPart;
  // Zero is a valid MIDI number; only a negative one means none. Number 60 as a key, with no
  // keyboard shortcut, gives "Shortcuts: MIDI: K60".
  if (midiNumber >= 0) {
    char text[32];
    std::snprintf(text, sizeof text, midiIsKey ? "MIDI: K%d" : "MIDI: C%d", midiNumber);
    midiPart = QVString(text);
  }
  QVString keyPart;
  for (int slot = 0; slot < totalShortcutsKB; ++slot) {
    // Skips unset slots, which hold -1 from the constructor, as well as key 0.
    if (kbKeys[slot] <= 0) continue;
    keyPart += kbGetFullName(kbKeys[slot], kbModifiers[slot]);
    keyPart += " ";
  }
  shortcutsHint = keyPart.isEmpty() && midiPart.isEmpty() ? QVString() : QVString("Shortcuts: ") + keyPart + midiPart;
}

// --- Handler slots ---

void QVDrawNode::setHandler(int slot, QVNodeHandler handler) {
  if (slot < 1 || slot > kNodeHandlerSlots) return;
  handlers_[slot - 1] = handler;
}

QVNodeHandler const& QVDrawNode::handler(int slot) const {
  // Static, so the returned reference stays valid after the call.
  static QVNodeHandler const kEmpty;
  if (slot < 1 || slot > kNodeHandlerSlots) return kEmpty;
  return handlers_[slot - 1];
}
