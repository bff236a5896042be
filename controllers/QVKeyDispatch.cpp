/*
 * Routes a key press to one of three outcomes: a fixed action, the learning of a shortcut, or the
 * control mapped to that key. Fixed keys are tried first, so they work in learn mode too and
 * cannot be learned. A binding lives in two places, the shared table indexed by key and modifiers
 * and the slots of the control itself, and learning has to keep both in step because running a
 * mapped key consults both.
 */
#include "controllers/QVKeyDispatch.h"

#include "actions_dj/ActionVocabulary.h"
#include "controllers/QVControllerHost.h"
#include "controllers/QVShortcutTables.h"
#include "gui/QVPreferences.h"
#include "gui_nodes/QVDrawNode.h"
#include "gui_nodes/QVKeyCodes.h"
#include "gui_nodes/QVNodeManager.h"
#include "gui_nodes/QVNodePlaylist.h"

namespace {

constexpr int kCommandBit = 16;
constexpr int kFirstLearnableKey = 30;
constexpr char kFontAdjustSetting[] = "UserInterfaceFontAdjust";

// 24 includes kCommandBit (16 + 8); 16 alone is refused.
bool isLearnableMask(int modifiers) { return modifiers == 0 || modifiers == kModShift || modifiers == 24; }

QVDrawNode* globalControl(QVNodeManager* manager, char const* action) {
  return manager->tableNode(GetActionIndex(action));
}

void focusSearch(QVNodeManager* manager) { manager->changeKBFocusToNode(globalControl(manager, "et_search")); }

int currentFontAdjust(QVNodeManager* manager) {
  // The playlist's own step wins over the stored setting, which is read only when no playlist
  // control is found; with neither, the step is 0.
  if (auto* list = dynamic_cast<QVNodePlaylist*>(globalControl(manager, "playlist"))) return list->fontStep();
  int value = 0;
  QVPreferences* store = hostPreferences();
  if (store == nullptr || !store->getValue(kFontAdjustSetting, value)) return 0;
  return value;
}

void setFontAdjust(int value) {
  if (QVPreferences* store = hostPreferences()) store->setValue(kFontAdjustSetting, value, 0, false, false);
}

// The keys that do the same in every skin. False for any other key.
bool runFixedKey(QVNodeManager* manager, int key, int modifiers) {
  bool const command = (modifiers & kCommandBit) != 0;
  if (key == ' ' || (command && (key == 6 || key == 'F' || key == 'f'))) {
    focusSearch(manager);
    return true;
  }
  if (key == kKeyEsc) {
    hostStopSearch();
    return true;
  }
  if (modifiers == 0 && key == '0') {
    setFontAdjust(0);
    return true;
  }
  bool const smaller = modifiers == 0 && key == '-';
  bool const larger = (modifiers == 0 && key == '=') || (key == '+' && (modifiers == 0 || modifiers == kModShift));
  if (!smaller && !larger) return false;
  // From step 2, '=' stores 3 and '-' stores 1.
  setFontAdjust(currentFontAdjust(manager) + (larger ? 1 : -1));
  return true;
}

void runMappedKey(QVNodeManager* manager, int key, int modifiers) {
  TQVKeyMapping const& entry = shortcutTables().keys[key][modifiers];
  QVDrawNode* control = shortcutControl(manager, entry.action, entry.deck);
  if (control == nullptr) return;
  for (int slot = 0; slot < control->getTotalShortcutsKB(); ++slot) {
    int slotKey = 0, slotModifiers = 0;
    control->getKBShortcut(slot, slotKey, slotModifiers);
    // The table names only the control, so its slots are searched for the one to run; if none
    // holds this exact combination, nothing runs.
    if (slotKey == key && slotModifiers == modifiers) {
      control->runKBShortcut(slot);
      return;
    }
  }
}

bool learnKey(QVNodeManager* manager, int key, int modifiers) {
  QVDrawNode* focused = manager->learnTarget();
  if (focused == nullptr) return true;
  int const slots = focused->getTotalShortcutsKB();
  if (slots < 1) return false;
  TQVKeyMapping& entry = shortcutTables().keys[key][modifiers];
  // The combination is first taken from its present owner, in every slot that holds it, so that
  // two controls never answer to one key.
  if (QVDrawNode* owner = shortcutControl(manager, entry.action, entry.deck)) {
    for (int slot = 0; slot < owner->getTotalShortcutsKB(); ++slot) {
      int slotKey = 0, slotModifiers = 0;
      owner->getKBShortcut(slot, slotKey, slotModifiers);
      if (slotKey == key && slotModifiers == modifiers) owner->setKBShortcut(slot, -1, 0);
    }
    entry = TQVKeyMapping{};
  }
  // The old binding is already cleared here, so a key refused at this point ends up unbound.
  if (key < kFirstLearnableKey || !isLearnableMask(modifiers)) return true;
  entry = TQVKeyMapping{focused->id, focused->deck};
  // The counter is shared by all controls, hence the modulo: at 3, a control with 2 slots uses
  // slot 1 and the counter returns to 0.
  int const slot = shortcutTables().nextLearnedKeySlot % slots;
  int oldKey = -1, oldModifiers = -1;
  focused->getKBShortcut(slot, oldKey, oldModifiers);
  // The key being replaced loses its table entry, unless it is the same combination, whose entry
  // was written just above.
  if (oldKey >= 0 && oldModifiers >= 0 && isShortcutKeyInRange(oldKey, oldModifiers) &&
      (oldKey != key || oldModifiers != modifiers)) {
    shortcutTables().keys[oldKey][oldModifiers] = TQVKeyMapping{};
  }
  focused->setKBShortcut(slot, key, modifiers);
  shortcutTables().nextLearnedKeySlot = (slot + 1) % slots;
  return true;
}

}  // namespace

bool FOnCharDefaultHandler(int key, int modifiers, QVDrawNode*) {
  QVNodeManager* manager = shortcutNodeManager();
  if (manager == nullptr || !shortcutFrameEnabled()) return false;
  // The tables are indexed directly with these values further on, so the range check must come
  // first.
  if (key < 0 || key >= 8000 || modifiers < 0 || modifiers >= kShortcutKeyMasks) return false;
  if (runFixedKey(manager, key, modifiers)) return true;
  if (manager->isLearnMode()) return learnKey(manager, key, modifiers);
  runMappedKey(manager, key, modifiers);
  return true;
}
