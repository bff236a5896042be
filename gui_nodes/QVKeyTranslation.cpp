#include "gui_nodes/QVKeyTranslation.h"

#include <wx/defs.h>

#include "gui_nodes/QVKeyCodes.h"

namespace {

int ourModifiers(int toolkitModifiers) {
  int mask = 0;
  if ((toolkitModifiers & wxMOD_CONTROL) != 0) mask |= kModCtrl | kModCommand;
  if ((toolkitModifiers & wxMOD_ALT) != 0) mask |= kModAlt;
  if ((toolkitModifiers & wxMOD_SHIFT) != 0) mask |= kModShift;
  if ((toolkitModifiers & wxMOD_META) != 0) mask |= kModCmd;
  return mask;
}

constexpr int kControlA = 1;
constexpr int kControlZ = 26;

}  // namespace

QVKeyPress kbTranslateToolkitKeyPress(int toolkitKey, int character, int toolkitModifiers) {
  QVKeyPress press;
  press.modifiers = ourModifiers(toolkitModifiers);
  switch (character) {
    case 0:
    case WXK_BACK:
    case WXK_TAB:
    case WXK_RETURN:
    case WXK_ESCAPE:
      press.key = kbTranslateWxSpecialKey(toolkitKey);
      return press;
    case WXK_DELETE: {
      // GTK gives Delete the character 127 as some terminals give it to Backspace; only
      // the key code tells the two apart.
      int const special = kbTranslateWxSpecialKey(toolkitKey);
      press.key = special == kKeyDelete ? kKeyDelete : kKeyBackspace;
      return press;
    }
    default:
      break;
  }
  // With Ctrl held the toolkit hands letters over as control characters (Ctrl+A is 1); the
  // shortcut is on the letter.
  if ((press.modifiers & kModCtrl) != 0 && character >= kControlA && character <= kControlZ) {
    press.key = 'a' + character - kControlA;
    return press;
  }
  press.key = character;
  return press;
}
