/*
 * Runs the box, angle, colour, byte-string, time and URL helpers over fixed inputs and compares
 * the results with values worked out by hand. The tests share no state and can run in any order.
 * Most walk a table of cases and print the failing input beside the mismatch. The last two belong
 * together: one turns URLs into paths, the other turns paths into URLs and sends them back through
 * the first function, so a change to the escaping must keep both directions in step.
 */
#include "common/QVUtilities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/XMLHelpers.h"

TEST(AlignBoxInBoxTest, AllAlignmentsWithOrigin) {
  // Outer 100x50, inner 20x10: free width 80, free height 40; origin (5, 5).
  struct Case {
    // The free space is halved for centring and used whole for right and bottom: centre is 5 + 80
    // / 2 = 45 and 5 + 40 / 2 = 25, bottom right is 85 and 45. A value outside the enum, 42 here,
    // falls back to the origin as alignNone does.
    int align;
    float x, y;
  } const cases[] = {
      {alignCenter, 45, 25}, {alignTop, 45, 5},      {alignTopRight, 85, 5},  {alignRight, 85, 25},
      {alignBottomRight, 85, 45}, {alignBottom, 45, 45}, {alignBottomLeft, 5, 45}, {alignLeft, 5, 25},
      {alignTopLeft, 5, 5},  {alignNone, 5, 5},      {42, 5, 5},
  };
  for (auto const& c : cases) {
    // No case expects -1, so an output that is left unwritten fails.
    float x = -1, y = -1;
    alignBoxInBox(c.align, 100, 50, 20, 10, x, y, 5, 5);
    EXPECT_FLOAT_EQ(x, c.x) << c.align;
    EXPECT_FLOAT_EQ(y, c.y) << c.align;
  }
}

TEST(GeometryTest, AnglesCoefficientsGradientsAndHitTests) {
  // The last argument picks degrees over radians. Angles grow counter-clockwise on a y-down
  // screen, so (0, -1) is 90 degrees and (0, 1) is 270, or 1.5 pi. A line pointing right gives a
  // full turn, not 0.
  EXPECT_DOUBLE_EQ(getAngleOfLineWithHorizontalLine(0, 0, 1, 0, false), 2 * M_PI);
  EXPECT_DOUBLE_EQ(getAngleOfLineWithHorizontalLine(0, 0, 0, 1, false), 1.5 * M_PI);
  EXPECT_DOUBLE_EQ(getAngleOfLineWithHorizontalLine(0, 0, 0, -1, true), 90.0);
  EXPECT_DOUBLE_EQ(getAngleOfLineWithHorizontalLine(0, 0, -1, 0, true), 180.0);

  // The result is the factor that leads from the first value to the second in the given number of
  // steps: 1 * 2 * 2 * 2 = 8. Where no such factor exists the neutral 1.0 comes back.
  EXPECT_NEAR(calculate_mul_coefficient(1, 8, 3), 2.0, 1e-12);
  EXPECT_NEAR(calculate_mul_coefficient(8, 1, 3), 0.5, 1e-12);
  EXPECT_EQ(calculate_mul_coefficient(0, 8, 3), 1.0);
  EXPECT_EQ(calculate_mul_coefficient(1, 8, 0), 1.0);
  EXPECT_EQ(calculate_mul_coefficient(-1, 8, 2), 1.0);  // no real root

  QVColorFloat from{0, 0, 0, 1};
  QVColorFloat to{1, 0.5f, 0, 0};
  // Step 2 of 4 is halfway, so green is 0.5 * 2 / 4 = 0.25 and alpha falls from 1 to 0.5.
  QVColorFloat mid = getGradientColor(from, to, 4, 2);
  EXPECT_FLOAT_EQ(mid.r, 0.5f);
  EXPECT_FLOAT_EQ(mid.g, 0.25f);
  EXPECT_FLOAT_EQ(mid.a, 0.5f);
  // With no positive step count the start colour comes back, where a division by zero steps would
  // give NaN or infinity.
  for (int steps : {0, -3}) {
    QVColorFloat same = getGradientColor(from, to, steps, 1);
    EXPECT_TRUE(std::isfinite(same.r) && same.r == 0 && same.a == 1);
  }

  EXPECT_TRUE(apartineFloat(10, 20, 10, 20, 30, 40));  // corners are inside
  EXPECT_TRUE(apartineFloat(30, 40, 10, 20, 30, 40));
  EXPECT_FALSE(apartineFloat(30.01f, 40, 10, 20, 30, 40));
  EXPECT_FALSE(apartineFloat(10, 19.99f, 10, 20, 30, 40));
}

TEST(ByteStringTest, TrimUppercaseHexAndOwnedCopies) {
  char out[8];
  trim_copy(" \t abc \n", out, sizeof out);
  EXPECT_STREQ(out, "abc");
  trim_copy("  abcdef\xC3\xA9  ", out, sizeof out);  // 8 bytes would split the é
  EXPECT_STREQ(out, "abcdef");
  trim_copy(nullptr, out, sizeof out);
  EXPECT_STREQ(out, "");
  char text[] = "  x y \r\n";
  trim_inplace(text);
  EXPECT_STREQ(text, "x y");
  char blank[] = " \t ";
  trim_inplace(blank);
  EXPECT_STREQ(blank, "");

  // Just the ASCII letters change. The z after the two-byte character shows that the walk goes on
  // past high bytes.
  char upper[] = "abc\xC3\xA9z";
  str_uppercase(upper);
  EXPECT_STREQ(upper, "ABC\xC3\xA9Z");
  str_uppercase(nullptr);

  struct Hex {
    char c;
    int v;
  } const hex[] = {{'0', 0}, {'9', 9}, {'a', 10}, {'F', 15}, {'g', 0}, {'%', 0}};
  // A character that is no hex digit gives 0, so the result alone cannot tell 'g' from '0'.
  for (auto const& h : hex) EXPECT_EQ(hex2int(h.c), h.v) << h.c;

  // The function replaces the caller's pointer, so it takes its address and a heap string. A null
  // text leaves the pointer null, not at an empty string.
  char* owned = strdup("old");
  modifyCString(&owned, "new");
  EXPECT_STREQ(owned, "new");
  modifyCString(&owned, nullptr);
  EXPECT_EQ(owned, nullptr);
}

TEST(DeckTimeTextTest, ConvertsFramesToMinutesSecondsTenths) {
  struct Case {
    int position;
    int rate;
    char const* fallback;
    // A position below this minimum, or a rate of 0, gives the fallback text, and a null fallback
    // gives an empty string. Tenths are cut, not rounded: 75.57 seconds read 01:15.5. Minutes run
    // on past 59, so an hour is 60:00.0.
    int minimum;
    std::string expected;
  } const cases[] = {
      {2646000, 44100, nullptr, 0, "01:00.0"},
      {0, 44100, nullptr, 0, "00:00.0"},
      {44100 * 75 + 441 * 57, 44100, nullptr, 0, "01:15.5"},
      {44100 * 3600, 44100, nullptr, 0, "60:00.0"},
      {0, 44100, "-", 1, "-"},
      {5, 44100, nullptr, 10, ""},
      {100, 0, "-", 0, "-"},
      {50, 50, nullptr, 0, "00:01.0"},  // a rate below 100 must not divide by zero
  };
  for (auto const& c : cases) {
    EXPECT_EQ(convert_sample_time_to_digits(c.position, c.rate, c.fallback, c.minimum), c.expected)
        << c.position << " @ " << c.rate;
  }
  EXPECT_EQ(convert_2digits(7), "07");
  EXPECT_EQ(convert_2digits(10), "10");
  // Two digits are the least width, not a limit.
  EXPECT_EQ(convert_2digits(123), "123");
}

TEST(ConvertURLToLocalFileTest, DecodesFileURLs) {
  struct Case {
    std::string url;
    // An empty path means refusal: text with neither scheme nor leading slash, an encoded NUL, or
    // a path of more than 4100 bytes.
    std::string path;
  } const cases[] = {
      {"file://localhost/Users/a/My%20Song.mp3", "/Users/a/My Song.mp3"},
      {"file:///tmp/x", "/tmp/x"},
      {"file:///Music/Caf%C3%A9.mp3", "/Music/Caf\xC3\xA9.mp3"},
      {"/plain/path%2", "/plain/path"},  // a '%' without two bytes after it is dropped
      {"/plain/path%41", "/plain/pathA"},
      {"abc", ""},
      {"file:///a%00b", ""},             // a NUL would silently cut the path
      {"file:///Music/Caf%E9.mp3", "/Music/Caf\xE9.mp3"},  // not UTF-8: the byte is kept
      {"file:///" + std::string(4100, 'a'), ""},
  };
  for (auto const& c : cases) {
    // The old content shows that a refused URL clears the output.
    QVString path("stale");
    convertURLToLocalFile(QVString(c.url.c_str()), path);
    EXPECT_EQ(path.toStdString(), c.path) << c.url.substr(0, 60);
  }
}

// A name that is not UTF-8 goes into text files as a URL and comes back byte for byte; only
// what must be escaped is.
TEST(ConvertLocalFileToURLTest, KeepsEveryByteAndEscapesOnlyWhatItMust) {
  struct Case {
    char const* path;
    // Valid UTF-8 stays readable while a stray byte is escaped alone: C3 followed by '(' becomes
    // %C3 and the bracket stays.
    char const* url;
  } const cases[] = {
      {"/m/caf\xE9.mp3", "file:///m/caf%E9.mp3"},
      {"/m/Caf\xC3\xA9 50% #1?.mp3", "file:///m/Caf\xC3\xA9%2050%25%20%231%3F.mp3"},
      {"/m/\x01tab\there\x7F\"q\"", "file:///m/%01tab%09here%7F%22q%22"},
      {"/m/\xF0\x9F\x8E\xB5 \xC3(", "file:///m/\xF0\x9F\x8E\xB5%20%C3("},
  };
  for (Case const& c : cases) {
    QVString const path = QVString::fromUtf8(c.path);
    QVString const url = convertLocalFileToURL(path);
    EXPECT_EQ(url.toStdString(), c.url);
    QVString back;
    convertURLToLocalFile(url, back);
    EXPECT_EQ(back.toStdString(), c.path);
  }
}
