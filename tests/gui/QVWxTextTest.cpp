/*
 * Checks that UTF-8 text survives conversion to wxString and back into sized char buffers, and
 * that unconvertible input gives an empty string.
 */
#include "gui/QVWxText.h"

#include <gtest/gtest.h>

#include <clocale>

TEST(QVWxTextTest, ConvertsIntoSizedBuffersOnCharacterBoundaries) {
  std::setlocale(LC_ALL, "C.UTF-8");
  wxString text = CharTowxString("Caf\xC3\xA9 \xE2\x82\xAC");
  EXPECT_EQ(text.length(), 6u);
  char out[64];
  wxStringToUTF8Char(text, out, sizeof out);
  EXPECT_STREQ(out, "Caf\xC3\xA9 \xE2\x82\xAC");
  wxStringToChar(text, out, sizeof out);
  EXPECT_STREQ(out, "Caf\xC3\xA9 \xE2\x82\xAC");
  // Beside the terminator four bytes fit, and é needs two after "Caf".
  char small[5];
  wxStringToUTF8Char(text, small, sizeof small);  // "Caf" + half of "é" would not be text
  EXPECT_STREQ(small, "Caf");
  EXPECT_TRUE(CharTowxString("bad \xFF").empty());
  EXPECT_TRUE(CharTowxString(nullptr).empty());
}
