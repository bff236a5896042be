/*
 * Checks that cutting UTF-8 text at a byte limit steps back to the start of a character that does
 * not fit whole, and that the bounded copy keeps room for its terminator.
 */
#include "common/Utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8Test, CutsFallOnCodePointBoundaries) {
  struct Case {
    std::string text;
    size_t max;
    size_t expected;
  };
  std::string e = "\xC3\xA9";               // é, 2 bytes
  std::string note = "\xF0\x9F\x8E\xB5";    // 4 bytes
  for (Case c : {Case{"abc", 5, 3}, Case{"abc", 2, 2}, Case{"a" + e, 2, 1}, Case{"a" + e, 3, 3},
                 Case{note, 3, 0}, Case{"ab" + note, 5, 2}, Case{"", 0, 0}}) {
    EXPECT_EQ(utf8::boundaryAtOrBefore(c.text, c.max), c.expected) << c.text << " / " << c.max;
  }
  // Three bytes fit beside the terminator, too few for the four-byte character, so just the "a" is
  // copied.
  char buf[4];
  EXPECT_EQ(utf8::copyBounded(buf, sizeof buf, "a" + note), 1u);
  EXPECT_STREQ(buf, "a");
  EXPECT_EQ(utf8::copyBounded(buf, 0, "abc"), 0u);
}

}  // namespace
