/*
 * Pins down how toolkit key numbers become the program's own codes and how those codes are turned
 * into text. The two tables feed the translation tests, and the first also supplies the expected
 * names. The remaining tests cover plain characters and the modifier prefixes.
 */
#include "gui_nodes/QVKeyCodes.h"

#include <gtest/gtest.h>
#include <wx/defs.h>

namespace {

struct SpecialKey {
  int toolkitKey;
  int code;
  char const* name;
};

// Every special key in both its main and its keypad form, with the name it shows.
constexpr SpecialKey kSpecialKeys[] = {
    {314, 0x1C01, "Left"},       {316, 0x1C02, "Right"},     {315, 0x1C03, "Up"},
    {317, 0x1C04, "Down"},       {366, 0x1C05, "PageUp"},    {367, 0x1C06, "PageDown"},
    {313, 0x1C07, "Home"},       {312, 0x1C08, "End"},       {13, 0x1C09, "Enter"},
    {27, 0x1C0A, "Esc"},         {9, 0x1C0B, "Tab"},         {8, 0x1C0C, "Backspace"},
    {127, 0x1C0D, "Delete"},     {322, 0x1C0E, "Insert"},    {340, 0x1C65, "F1"},
    {349, 0x1C6E, "F10"},        {358, 0x1C77, "F19"},
};

// Keypad keys share the codes of the main keys, so a shortcut does not depend on which of the two
// was pressed.
constexpr SpecialKey kKeypadKeys[] = {
    {WXK_NUMPAD_ENTER, 0x1C09, "Enter"},      {WXK_NUMPAD_LEFT, 0x1C01, "Left"},
    {WXK_NUMPAD_RIGHT, 0x1C02, "Right"},      {WXK_NUMPAD_UP, 0x1C03, "Up"},
    {WXK_NUMPAD_DOWN, 0x1C04, "Down"},        {WXK_NUMPAD_HOME, 0x1C07, "Home"},
    {WXK_NUMPAD_END, 0x1C08, "End"},          {WXK_NUMPAD_PAGEUP, 0x1C05, "PageUp"},
    {WXK_NUMPAD_PAGEDOWN, 0x1C06, "PageDown"}, {WXK_NUMPAD_INSERT, 0x1C0E, "Insert"},
    {WXK_NUMPAD_DELETE, 0x1C0D, "Delete"},
};

}  // namespace

TEST(QVKeyCodesTest, SpecialKeysTranslateAndAreNamed) {
  for (SpecialKey const& key : kSpecialKeys) {
    EXPECT_EQ(kbTranslateWxSpecialKey(key.toolkitKey), key.code) << key.name;
    EXPECT_EQ(kbGetKeyName(key.code).toStdString(), key.name);
  }
  // The function keys are consecutive on both sides, so F19 is 0x1C65 + 18 = 0x1C77.
  for (int f = 0; f < 19; ++f) EXPECT_EQ(kbTranslateWxSpecialKey(WXK_F1 + f), 0x1C65 + f);
}

TEST(QVKeyCodesTest, KeypadFormsGiveTheMainKeysCodes) {
  for (SpecialKey const& key : kKeypadKeys) EXPECT_EQ(kbTranslateWxSpecialKey(key.toolkitKey), key.code) << key.name;
}

TEST(QVKeyCodesTest, KeysOutsideTheTableTranslateToZero) {
  // 339 and 359 lie just outside F1 to F19, which are 340 to 358. Plain characters give 0 as well,
  // since they are not special keys.
  for (int toolkitKey : {300, 0, int{'a'}, int{'A'}, 32, 339, 359, int{WXK_NUMPAD_BEGIN}, int{WXK_NUMPAD_ADD}, -1})
    EXPECT_EQ(kbTranslateWxSpecialKey(toolkitKey), 0) << toolkitKey;
}

TEST(QVKeyCodesTest, CharacterCodesAreNamedByTheirText) {
  struct Case {
    int code;
    char const* name;
  };
  // Valid code points are named by their UTF-8 text, and those that are no character by U+ and the
  // number in hex. Zero and negative codes have no name.
  Case const cases[] = {
      {'a', "a"},
      {'Z', "Z"},
      {' ', " "},
      {0xE9, "\xC3\xA9"},              // é: two UTF-8 bytes, not the lone byte 0xE9
      {0x20AC, "\xE2\x82\xAC"},        // €
      {0x1F3B5, "\xF0\x9F\x8E\xB5"},   // a code point beyond the 16-bit plane
      {0xD800, "U+D800"},              // a surrogate is no character
      {0xDFFF, "U+DFFF"},
      {0x110000, "U+110000"},          // past the last code point
      {0, ""},
      {-5, ""},
  };
  for (Case const& c : cases) EXPECT_EQ(kbGetKeyName(c.code).toStdString(), c.name) << c.code;
}

TEST(QVKeyCodesTest, FullNamePutsModifiersInFixedOrder) {
  struct Case {
    int code;
    int modifiers;
    char const* name;
  };
  // The mask bits are Ctrl 1, Alt 2, Shift 4 and Cmd 8, so 13 is Cmd, Ctrl and Shift. The text
  // order is fixed and differs from the bit order.
  Case const cases[] = {
      {0x1C65, 13, "Cmd+Ctrl+Shift+F1"},
      {'a', 15, "Cmd+Ctrl+Alt+Shift+a"},
      {'a', 6, "Alt+Shift+a"},
      {0x1C0E, 0, "Insert"},
      {0x1C0D, 1, "Ctrl+Delete"},
  };
  for (Case const& c : cases) EXPECT_EQ(kbGetFullName(c.code, c.modifiers).toStdString(), c.name);
}
