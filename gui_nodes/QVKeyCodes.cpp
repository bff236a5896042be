/*
 * Maps toolkit key codes to the program's own codes and turns those codes into the text of a
 * shortcut. Translation tries the function keys by arithmetic, then the main-key table, then the
 * keypad table. Naming goes the other way, from our code to a label, with modifier prefixes put in
 * front for the full name.
 */
#include "gui_nodes/QVKeyCodes.h"

#include <wx/defs.h>

#include <array>
#include <cstdio>
#include <string>

#include "common/Utf8.h"

namespace {

struct ToolkitKey {
  int toolkitKey;
  int code;
};

// The toolkit's numbers are part of its ABI; the asserts below pin the ones the shortcut
// files were written against, so a toolkit that renumbered would fail to build rather than
// silently remap every saved shortcut.
constexpr std::array<ToolkitKey, 14> kMainKeys = {{
    {314, kKeyLeft},
    {316, kKeyRight},
    {315, kKeyUp},
    {317, kKeyDown},
    {366, kKeyPageUp},
    {367, kKeyPageDown},
    {313, kKeyHome},
    {312, kKeyEnd},
    {13, kKeyEnter},
    {27, kKeyEsc},
    {9, kKeyTab},
    {8, kKeyBackspace},
    {127, kKeyDelete},
    {322, kKeyInsert},
}};
static_assert(WXK_LEFT == 314);
static_assert(WXK_RIGHT == 316);
static_assert(WXK_UP == 315);
static_assert(WXK_DOWN == 317);
static_assert(WXK_PAGEUP == 366);
static_assert(WXK_PAGEDOWN == 367);
static_assert(WXK_HOME == 313);
static_assert(WXK_END == 312);
static_assert(WXK_RETURN == 13);
static_assert(WXK_ESCAPE == 27);
static_assert(WXK_TAB == 9);
static_assert(WXK_BACK == 8);
static_assert(WXK_DELETE == 127);
static_assert(WXK_INSERT == 322);
static_assert(WXK_F1 == 340);
static_assert(WXK_F19 == 358);
// Function keys are translated by offset rather than by table, so both ranges must span the same
// 18 steps.
static_assert(WXK_F19 - WXK_F1 == kKeyF19 - kKeyF1);

// The keypad sends its own forms of these keys (with Num Lock off); a shortcut set on the
// main key works from the keypad too.
constexpr std::array<ToolkitKey, 11> kKeypadKeys = {{
    {WXK_NUMPAD_ENTER, kKeyEnter},
    {WXK_NUMPAD_LEFT, kKeyLeft},
    {WXK_NUMPAD_RIGHT, kKeyRight},
    {WXK_NUMPAD_UP, kKeyUp},
    {WXK_NUMPAD_DOWN, kKeyDown},
    {WXK_NUMPAD_HOME, kKeyHome},
    {WXK_NUMPAD_END, kKeyEnd},
    {WXK_NUMPAD_PAGEUP, kKeyPageUp},
    {WXK_NUMPAD_PAGEDOWN, kKeyPageDown},
    {WXK_NUMPAD_INSERT, kKeyInsert},
    {WXK_NUMPAD_DELETE, kKeyDelete},
}};

// Indexed by code - kKeyLeft.
constexpr std::array<char const*, 14> kSpecialNames = {"Left",     "Right", "Up",  "Down", "PageUp",
                                                       "PageDown", "Home",  "End", "Enter", "Esc",
                                                       "Tab",      "Backspace", "Delete", "Insert"};

// The 0 returned for a miss is unambiguous because no table entry maps to 0; a template serves
// both table lengths.
template <std::size_t N>
int findCode(std::array<ToolkitKey, N> const& table, int toolkitKey) {
  for (ToolkitKey const& entry : table) {
    if (entry.toolkitKey == toolkitKey) return entry.code;
  }
  return 0;
}

// Surrogates, 0xD800 to 0xDFFF, are not characters in their own right and have no valid UTF-8
// form.
bool isUnicodeScalar(int code) { return code >= 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF); }

std::string utf8Of(int codePoint) {
  std::string out;
  utf8::appendCodePoint(out, static_cast<uint32_t>(codePoint));
  return out;
}

}  // namespace

int kbTranslateWxSpecialKey(int toolkitKey) {
  // For example F12 arrives as 351, which is 11 past WXK_F1, and becomes 0x1C65 + 11 = 0x1C70.
  if (toolkitKey >= WXK_F1 && toolkitKey <= WXK_F19) return kKeyF1 + (toolkitKey - WXK_F1);
  int const code = findCode(kMainKeys, toolkitKey);
  return code != 0 ? code : findCode(kKeypadKeys, toolkitKey);
}

QVString kbGetKeyName(int code) {
  // The special ranges come first because their codes are also valid code points and would
  // otherwise be named as characters. Code 0x1C09 gives index 8, "Enter".
  if (code >= kKeyLeft && code <= kKeyInsert) return QVString(kSpecialNames[code - kKeyLeft]);
  if (code >= kKeyF1 && code <= kKeyF19) {
    char name[8];
    std::snprintf(name, sizeof name, "F%d", code - kKeyF1 + 1);
    return QVString(name);
  }
  if (code <= 0) return QVString();
  if (isUnicodeScalar(code)) return QVString::fromUtf8(utf8Of(code));
  // Reached only by surrogates and values above 0x10FFFF; 0xD800 gives "U+D800".
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(code));
  return QVString(name);
}

// kModCommand adds no prefix of its own, so a mask of 1 + 16 still gives a single "Ctrl+"; 8 + 4
// with 'a' gives "Cmd+Shift+a".
QVString kbGetFullName(int code, int modifiers) {
  QVString name;
  if ((modifiers & kModCmd) != 0) name += "Cmd+";
  if ((modifiers & kModCtrl) != 0) name += "Ctrl+";
  if ((modifiers & kModAlt) != 0) name += "Alt+";
  if ((modifiers & kModShift) != 0) name += "Shift+";
  name += kbGetKeyName(code);
  return name;
}
