// The default key handler's tests' shared parts: a settings store and a node table of the
// test's own, with the shortcut slots and events read back. Test thread only.
#pragma once

#include <vector>

#include "gui/QVPreferences.h"
#include "gui_nodes/QVKeyCodes.h"
#include "tests/controllers/MidiTestSupport.h"
#include "tests/support/TempDir.h"

namespace keyhandlertest {

inline constexpr int kCommand = kModCtrl | kModCommand;  // what Ctrl gives

inline std::vector<int> keySlot(QVDrawNode* node, int slot) {
  int key = 0, mask = 0;
  node->getKBShortcut(slot, key, mask);
  return {key, mask};
}

inline ControlEvent shortcutEvent(int slot) { return {kNodeShortcut, -1, slot, -1, -1, -1}; }

// A settings store of the test's own, and the search field that takes focus. How the key
// handler finds the store is the test program's: a controller host of the test's own below the
// application, the application's own host in the application's tests.
class KeyHandlerFixture {
 public:
  KeyHandlerFixture() : store(dir.file("settings.xml").c_str(), nullptr) { search()->focusable = true; }

  ShortcutTestNode* search() { return table.control("et_search"); }
  int fontAdjust() {
    int value = -99;
    store.getValue("UserInterfaceFontAdjust", value);
    return value;
  }

  TempDir dir;
  QVPreferences store;
  ShortcutNodeTable table;
};

}  // namespace keyhandlertest
