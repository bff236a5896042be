/*
 * Creates the process's shortcut tables on first use, empties them, checks indexes against their
 * sizes and turns a mapped entry into its skin control.
 */
#include "controllers/QVShortcutTables.h"

#include "actions_dj/ActionVocabulary.h"
#include "gui_nodes/QVNodeManager.h"

QVShortcutTables& shortcutTables() {
  static QVShortcutTables tables;
  return tables;
}

void clearShortcutTables() {
  QVShortcutTables& tables = shortcutTables();
  for (auto& row : tables.keys) {
    for (TQVKeyMapping& entry : row) entry = TQVKeyMapping{};
  }
  // In this list the arrays decay to row pointers and lose their length, so the loop bound comes
  // from the constant.
  for (auto* table : {tables.midiNotes, tables.midiControllers}) {
    for (int number = 0; number < kShortcutMidiNumbers; ++number) {
      for (TQVMidiMapping& entry : table[number]) entry = TQVMidiMapping{};
    }
  }
}

bool isShortcutKeyInRange(int key, int modifiers) {
  return key >= 0 && key < kShortcutKeyCodes && modifiers >= 0 && modifiers < kShortcutKeyMasks;
}

bool isShortcutMidiInRange(int number, int channel) {
  return number >= 0 && number < kShortcutMidiNumbers && channel >= 0 && channel < kShortcutMidiChannels;
}

QVDrawNode* shortcutControl(QVNodeManager* manager, int action, int deck) {
  // Cleared entries hold action -1 and stop here. Deck -1 adds nothing to the action, deck 0 adds
  // one stride and deck 1 adds two.
  if (manager == nullptr || action <= 0 || action >= kActionCount || deck < -1 || deck > 1) return nullptr;
  return manager->tableNode(action + kNodeSlotStride * (deck + 1));
}
