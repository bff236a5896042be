/*
 * Pins down a text class that measures itself in UTF-16 units but is mostly fed and read here as
 * UTF-8. A typical test builds a value from a literal, applies one operation and turns the result
 * back into bytes, with tables holding the edge cases. The static UTF-8 comparisons, sort keys and
 * lower-casing are checked against the slower route through a full object, which serves as the
 * reference. Tests that depend on a process locale skip themselves where it is not installed.
 */
#include "common/QVString.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/TurkishLocale.h"

namespace {

// Gives the stored bytes, escaped ones included, so expectations can be plain literals;
// toDisplayText would show replacement characters instead.
std::string s(QVString const& v) { return v.toStdString(); }

TEST(QVStringTest, ConstructionFromBytesAndWideText) {
  EXPECT_EQ(s(QVString("héllo")), "héllo");
  // The casts choose the overload, since a bare nullptr would fit more than one pointer
  // constructor. Either kind of null gives an empty text.
  EXPECT_EQ(QVString(static_cast<char const*>(nullptr)).len(), 0);
  EXPECT_EQ(QVString(static_cast<QVString const*>(nullptr)).len(), 0);
  EXPECT_EQ(s(QVString(L"wide \u00e9")), "wide é");
  QVString original("x");
  EXPECT_EQ(s(QVString(&original)), "x");
}

// Names that are not valid UTF-8 (a Latin-1 file name) keep every byte: each undecodable byte
// is one escaped unit, written back as that byte and shown as a replacement character.
TEST(QVStringTest, UndecodableBytesRoundTrip) {
  struct Case {
    char const* bytes;
    int units;
    char const* shown;
  };
  // A valid sequence counts as its UTF-16 units and each bad byte as one. The first row has 3
  // letters, 1 escaped byte and 4 more characters, so 8; in the last row the three-byte euro sign
  // is one unit, which with the space and the stray byte makes 3.
  for (Case c : {Case{"caf\xE9.mp3", 8, "caf\uFFFD.mp3"},          // Latin-1 é
                 Case{"\xC3\x28", 2, "\uFFFD("},                    // a lead byte without its tail
                 Case{"ab\xF0\x9F", 4, "ab\uFFFD\uFFFD"},           // a sequence cut at the end
                 Case{"\xC0\xAF", 2, "\uFFFD\uFFFD"},               // an overlong '/'
                 Case{"\xED\xA0\x80", 3, "\uFFFD\uFFFD\uFFFD"},      // an encoded surrogate
                 Case{"\xE2\x82\xAC \xFF", 3, "\u20AC \uFFFD"}}) {  // valid then invalid
    QVString v(c.bytes);
    EXPECT_EQ(v.len(), c.units) << c.bytes;
    EXPECT_EQ(s(v), c.bytes) << "bytes back as they came";
    EXPECT_EQ(v.toDisplayText(), c.shown);
    EXPECT_TRUE(v.hasEscapedBytes());
    char buf[32];
    EXPECT_TRUE(v.toUTF8(buf, sizeof buf));
    EXPECT_STREQ(buf, c.bytes);
  }
  EXPECT_FALSE(QVString("café").hasEscapedBytes());
  EXPECT_EQ(QVString("café").toDisplayText(), "café");

  // The path helpers see the escaped byte as one ordinary unit.
  QVString path("/music/caf\xE9/S\xF6ng.MP3");
  EXPECT_EQ(s(path.getPath()), "/music/caf\xE9");
  EXPECT_EQ(s(path.getNameAndExt()), "S\xF6ng.MP3");
  EXPECT_TRUE(path.endsWithAsciiNoCase(".mp3"));
  EXPECT_EQ(s(QVString("/music/caf\xE9") + QVString("/x")), "/music/caf\xE9/x");

  // A lone surrogate that is not an escaped byte has no byte to go back to.
  EXPECT_EQ(s(QVString::fromUtf16(std::u16string(1, char16_t(0xD800)))), "\uFFFD");
}

TEST(QVStringTest, LengthCountsUtf16Units) {
  EXPECT_EQ(QVString("abc").len(), 3);
  EXPECT_EQ(QVString("é").len(), 1);
  // The four UTF-8 bytes become a surrogate pair, so len() is a count of neither bytes nor
  // characters.
  EXPECT_EQ(QVString("\xF0\x9F\x8E\xB5").len(), 2) << "a character outside the BMP counts 2";
}

TEST(QVStringTest, MovedFromHoldsNoText) {
  QVString a("abc");
  QVString b(std::move(a));
  EXPECT_EQ(s(b), "abc");
  EXPECT_EQ(a.len(), 0);  // NOLINT: checking the moved-from state on purpose
  QVString c;
  c = std::move(b);
  EXPECT_EQ(s(c), "abc");
  c = c;
  EXPECT_EQ(s(c), "abc");
}

TEST(QVStringTest, ToUtf8NeverWritesACutText) {
  char buf[4];
  // The size includes the terminator: 3 bytes plus the zero just fit in 4. One byte more fails and
  // leaves an empty string, not a shortened one.
  EXPECT_TRUE(QVString("abc").toUTF8(buf, 4));
  EXPECT_STREQ(buf, "abc");
  EXPECT_FALSE(QVString("abcd").toUTF8(buf, 4));
  EXPECT_STREQ(buf, "");
  EXPECT_FALSE(QVString("aé").toUTF8(buf, 3)) << "3 bytes + terminator do not fit in 3";
  EXPECT_STREQ(buf, "");
  EXPECT_FALSE(QVString("a").toUTF8(nullptr, 4));
}

TEST(QVStringTest, SubstrLeftRightTruncate) {
  struct Case {
    char const* text;
    int start, count;
    char const* expected;
  };
  // A count of -1 means up to the end, and a count that runs too far is cut there. A negative
  // start is moved to 0 without shortening the count, so (-3, 2) still gives two characters.
  for (Case c : {Case{"abcdef", 2, -1, "cdef"}, Case{"abcdef", 2, 0, ""}, Case{"abcdef", 0, 3, "abc"},
                 Case{"abcdef", 4, 10, "ef"}, Case{"abcdef", 10, 2, ""}, Case{"abcdef", -3, 2, "ab"},
                 Case{"", 0, -1, ""}}) {
    EXPECT_EQ(s(QVString(c.text).substr(c.start, c.count)), c.expected) << c.text << " " << c.start << "," << c.count;
  }
  EXPECT_EQ(s(QVString("abc").left(0)), "");
  EXPECT_EQ(s(QVString("abc").left(2)), "ab");
  EXPECT_EQ(s(QVString("abc").right(2)), "bc");
  EXPECT_EQ(s(QVString("abc").right(7)), "abc") << "out of range clamps";
  EXPECT_EQ(s(QVString("abc").right(-1)), "");

  struct Trunc {
    int n;
    char const* expected;
  };
  // Here a negative length keeps the whole text, unlike right(-1) above, which gives an empty one.
  for (Trunc t : {Trunc{3, "abc"}, Trunc{-1, "abc"}, Trunc{0, ""}, Trunc{2, "ab"}, Trunc{99, "abc"}}) {
    QVString v("abc");
    v.truncate(t.n);
    EXPECT_EQ(s(v), t.expected) << t.n;
  }
}

TEST(QVStringTest, CompareReturnsMinusOneZeroOne) {
  // The exact values matter, not just the signs: the comparison table further down checks results
  // for equality.
  EXPECT_EQ(QVString("a").cmp("b"), -1);
  EXPECT_EQ(QVString("b").cmp("a"), 1);
  EXPECT_EQ(QVString("a").cmp("a"), 0);
  EXPECT_EQ(QVString("ABC").icmp("abc"), 0);
  EXPECT_NE(QVString("ABC").cmp("abc"), 0);
  EXPECT_EQ(QVString("apple").icmp("Banana"), -1) << "case-insensitive order is alphabetical";
  // Texts that collation may call equal but that differ must not compare equal.
  EXPECT_NE(QVString("a\u00ADb").cmp("ab"), 0);
  // U+00AD is the soft hyphen, which Unicode collation ignores by default, so only a tie-break can
  // tell these two texts apart.
  EXPECT_NE(QVString("a\u00ADb").icmp("AB"), 0);
}

// Sorting many stored texts compares them as UTF-8 or by keys made once each; both must order
// exactly as icmp does, ties included, whatever the texts hold.
TEST(QVStringTest, Utf8ComparisonsAndKeysOrderAsIcmp) {
  // Every text meets every other in both orders, and itself. The literal for the German street
  // name is split in two because a hex escape takes in all following hex digits and would swallow
  // the e.
  char const* const texts[] = {"apple", "Apple", "APPLE", "Banana", "banana split", "b\xC3\xA1nana", "Zebra",
                               "zebra", "10 Songs", "9 Songs", "", " ", "-dash", "(Live)", "\xC3\x84rger",
                               "Arger", "caf\xE9 latin-1", "cafe latin-1", "a\u00ADb", "ab", "\xF0\x9F\x98\x80 face",
                               "stra\xC3\x9F" "e", "strasse"};
  for (char const* a : texts) {
    for (char const* b : texts) {
      SCOPED_TRACE(std::string("'") + a + "' against '" + b + "'");
      int const expected = QVString::fromUtf8(a).icmp(QVString::fromUtf8(b));
      EXPECT_EQ(QVString::icmpUtf8(a, b), expected);
      int const byKey = QVString::icmpKeyUtf8(a).compare(QVString::icmpKeyUtf8(b));
      // Different keys decide; equal keys leave it to icmp's tie-break.
      if (byKey != 0) {
        // compare may return any negative or positive number, while icmp gives exactly -1 or 1, so
        // the sign is folded first.
        EXPECT_EQ(byKey < 0 ? -1 : 1, expected);
      }
      // The converse also has to hold: texts that icmp calls equal may not be separated by their
      // keys.
      if (expected == 0) {
        EXPECT_EQ(byKey, 0);
      }
    }
  }
}

TEST(QVStringTest, LowercaseUtf8IsMakeLowercase) {
  auto viaMakeLowercase = [](char const* text) {
    QVString v = QVString::fromUtf8(text);
    v.makeLowercase();
    return v.toStdString();
  };
  // The last text is sigma, omicron, sigma in capitals. Unicode lower-cases a sigma at the end of
  // a word differently from one inside it, so mapping letter by letter could give another result
  // than mapping the whole text.
  char const* const texts[] = {"Daft PUNK", "\xC3\x84RGER \xC3\x9C", "caf\xE9 Latin-1", "IIi", "\xCE\xA3\xCE\x9F\xCE\xA3"};
  for (char const* text : texts) EXPECT_EQ(QVString::lowercaseUtf8(text), viaMakeLowercase(text)) << text;
  // In Turkish an ASCII I has no dot in lower case: the fast path for ASCII must not apply.
  TurkishLocale turkish;
  // The skip comes after the loop above, so those comparisons count even without the locale.
  if (!turkish.active()) GTEST_SKIP() << "no Turkish locale on this machine";
  EXPECT_EQ(QVString::lowercaseUtf8("IIi"), viaMakeLowercase("IIi"));
  EXPECT_EQ(QVString::lowercaseUtf8("IIi"), "\xC4\xB1\xC4\xB1i");
}

TEST(QVStringTest, SearchIsLiteralUnlessNoCase) {
  EXPECT_EQ(QVString("abc").find("x"), -1);
  EXPECT_EQ(QVString("abcabc").find("ca"), 2);
  EXPECT_TRUE(QVString("Hello World").contains("o W"));
  EXPECT_FALSE(QVString("Hello World").contains("world"));
  EXPECT_TRUE(QVString("Hello World").containsNoCase("WORLD"));
  EXPECT_TRUE(QVString("Straße").containsNoCase("STRASSE")) << "case folding, not just lower-casing";
}

TEST(QVStringTest, EndsWith) {
  EXPECT_TRUE(QVString("Track.MP3").endsWithNoCase(".mp3"));
  EXPECT_FALSE(QVString("Track.MP3").endsWith(".mp3"));
  EXPECT_TRUE(QVString("Track.mp3").endsWith(".mp3"));
  // An empty suffix matches any text, the empty one included.
  EXPECT_TRUE(QVString("abc").endsWith(""));
  EXPECT_TRUE(QVString("").endsWith(""));
  EXPECT_FALSE(QVString("mp3").endsWith(".mp3"));
}

// Name checks fold ASCII letters only: the Turkish locale lower-cases 'I' to a dotless 'ı',
// which must not make "SONG.AIF" something other than an AIFF file name.
TEST(QVStringTest, AsciiNameChecksIgnoreTheLocale) {
  TurkishLocale turkish;
  if (!turkish.active()) GTEST_SKIP() << "no tr_TR.UTF-8 locale (scripts/install-deps makes one)";
  // Shows that the locale has taken effect; otherwise the ASCII checks below could pass without
  // proving anything.
  EXPECT_FALSE(QVString("SONG.AIF").endsWithNoCase(".aif")) << "the locale's mapping really differs here";
  for (char const* name : {"SONG.AIF", "song.aif", "Song.Aif", "MIX.WAV", "clip.DIVX"}) {
    QVString v(name);
    // getExt gives the extension without its dot, such as AIF. The suffix is tried folded and as
    // it stands, so both sides of the comparison have to be folded.
    EXPECT_TRUE(v.endsWithAsciiNoCase(v.getExt().asciiLowercase())) << name;
    EXPECT_TRUE(v.endsWithAsciiNoCase(v.getExt())) << name;
  }
  EXPECT_TRUE(QVString("SONG.AIF").endsWithAsciiNoCase(".aif"));
  EXPECT_EQ(QVString("SONG.AIF").asciiLowercase().toStdString(), "song.aif");
  EXPECT_FALSE(QVString("song.aıf").endsWithAsciiNoCase(".aif")) << "a dotless ı is not an i";
  EXPECT_FALSE(QVString("aif").endsWithAsciiNoCase(".aif"));
  EXPECT_TRUE(QVString("x").endsWithAsciiNoCase(""));
}

TEST(QVStringTest, EditingOperations) {
  QVString v("ab");
  v += "cd";
  v.append("e");
  EXPECT_EQ(s(v + "f"), "abcdef");
  QVString upper("ÀBC");
  upper.makeLowercase();
  EXPECT_EQ(s(upper), "àbc");
  // The padding mixes ASCII blanks with the no-break space U+00A0 and the ideographic space
  // U+3000, so trimming has to know more than the ASCII set.
  QVString padded(" \t\u00A0 text \u3000\n");
  padded.trim(true);
  EXPECT_EQ(s(padded), "text");
  QVString blanks("   ");
  blanks.trim(false);
  EXPECT_EQ(blanks.len(), 0);
  EXPECT_TRUE(QVString("a ").hasSpaceAtEnd());
  EXPECT_FALSE(QVString("").hasSpaceAtEnd());
}

TEST(QVStringTest, SeparatorHelpers) {
  struct Case {
    char const* text;
    void (QVString::*op)();
    char const* expected;
  };
  // Appending treats an empty text as lacking its separator and gives the root. Each removal takes
  // one separator at most: "/a//" keeps one of its two, and "/" becomes empty.
  for (Case c : {Case{"", &QVString::appendSeparatorIfNeeded, "/"},
                 Case{"/a/", &QVString::appendSeparatorIfNeeded, "/a/"},
                 Case{"/a", &QVString::appendSeparatorIfNeeded, "/a/"},
                 Case{"/", &QVString::removeLastSeparatorIfNeeded, ""},
                 Case{"/a//", &QVString::removeLastSeparatorIfNeeded, "/a/"},
                 Case{"//a", &QVString::removeFirstSeparatorIfNeeded, "/a"},
                 Case{"a", &QVString::removeFirstSeparatorIfNeeded, "a"}}) {
    QVString v(c.text);
    (v.*c.op)();
    EXPECT_EQ(s(v), c.expected) << c.text;
  }
  EXPECT_FALSE(QVString("").hasSeparatorAtEnd());
}

TEST(QVStringTest, PathHelpers) {
  struct Case {
    char const* text;
    char const *ext, *name, *path, *pathAndName, *nameAndExt;
  };
  // The extension starts after the last dot behind the last separator, so "/a.b/track" has none
  // and "archive.tar.gz" has gz. The path loses its trailing separator unless it is the root
  // itself. A name that begins with its only dot is all extension, which leaves "/a/.hidden" with
  // an empty name and "/a" as path and name. A trailing dot is dropped even from the name with
  // extension: "file." gives "file".
  Case cases[] = {
      {"/a/b/track.mp3", "mp3", "track", "/a/b", "/a/b/track", "track.mp3"},
      {"/", "", "/", "/", "/", "/"},
      {"/track", "", "track", "/", "/track", "track"},
      {"/track.mp3", "mp3", "track", "/", "/track", "track.mp3"},
      {"a/", "", "", "a", "a", ""},
      {"/a/b/", "", "", "/a/b", "/a/b", ""},
      {"/a/.hidden", "hidden", "", "/a", "/a", ".hidden"},
      {"a.b.c", "c", "a.b", "", "a.b", "a.b.c"},
      {"/a.b/track", "", "track", "/a.b", "/a.b/track", "track"},
      {"file.", "", "file", "", "file", "file"},
      {"archive.tar.gz", "gz", "archive.tar", "", "archive.tar", "archive.tar.gz"},
      {"/music/my.folder/readme", "", "readme", "/music/my.folder", "/music/my.folder/readme", "readme"},
      {"", "", "", "", "", ""},
  };
  for (Case const& c : cases) {
    QVString v(c.text);
    EXPECT_EQ(s(v.getExt()), c.ext) << "getExt " << c.text;
    EXPECT_EQ(s(v.getName()), c.name) << "getName " << c.text;
    EXPECT_EQ(s(v.getPath()), c.path) << "getPath " << c.text;
    EXPECT_EQ(s(v.getPathAndName()), c.pathAndName) << "getPathAndName " << c.text;
    EXPECT_EQ(s(v.getNameAndExt()), c.nameAndExt) << "getNameAndExt " << c.text;
  }
}

TEST(QVStringTest, LeadingNumbers) {
  // Leading blanks are skipped and parsing stops at the first character that does not belong to
  // the number; with no digits at all the result is 0.
  EXPECT_EQ(QVString("  -12ab").toInt(), -12);
  EXPECT_EQ(QVString("x").toInt(), 0);
  EXPECT_EQ(QVString("+7").toInt(), 7);
  // Too large a value stops at the int maximum instead of wrapping.
  EXPECT_EQ(QVString("99999999999").toInt(), 2147483647);
  EXPECT_DOUBLE_EQ(QVString(" 3.25xyz").toDouble(), 3.25);
  EXPECT_DOUBLE_EQ(QVString("-1e3").toDouble(), -1000.0);
  EXPECT_DOUBLE_EQ(QVString("0x10").toDouble(), 0.0) << "decimal only";
  EXPECT_DOUBLE_EQ(QVString(".5").toDouble(), 0.5);
  EXPECT_DOUBLE_EQ(QVString("abc").toDouble(), 0.0);
}

TEST(QVStringTest, PrintfParsesConversions) {
  struct Case {
    std::string expected;
    QVString actual;
  };
  // The value starts out with text in it, so a printf that appended instead of replacing would
  // fail every case.
  auto fmt = [](QVString const& format, auto const&... args) {
    QVString v("old text");
    v.printf(format, args...);
    return v;
  };
  // Width and precision count characters, not bytes: é takes two bytes in UTF-8 but is padded to
  // width 3 with two spaces. "%*d" takes its width from the arguments, so 4 and 42 give two spaces
  // and the number. A missing argument, or one whose type does not suit the conversion, prints
  // nothing, as in "n=" and "[]", and a lone % at the end is printed as it is.
  Case cases[] = {
      {"5%", fmt("%d%%", 5)},
      {"x", fmt("%s", QVString("x"))},
      {"X", fmt("%S", QVString("X"))},
      {"%s", fmt("%%s")},
      {"ab   |", fmt("%-5s|", QVString("ab"))},
      {"   ab|", fmt("%5s|", "ab")},
      {"é|", fmt("%.1s|", QVString("éa"))},
      {"  é|", fmt("%3s|", QVString("é"))},
      {"0.50", fmt("%.2f", 0.5)},
      {"007", fmt("%03d", 7)},
      {"ff FF", fmt("%x %X", 255, 255u)},
      {"-3 4000000000", fmt("%d %lld", -3, 4000000000LL)},
      {"A", fmt("%c", 'A')},
      {"  42", fmt("%*d", 4, 42)},
      {"n=", fmt("n=%d")},
      {"[]", fmt("[%d]", QVString("not a number"))},
      {"[]", fmt("[%s]", 12)},
      {"50%", fmt("%d%", 50)},
  };
  for (Case const& c : cases) EXPECT_EQ(s(c.actual), c.expected);
}

TEST(QVStringTest, PrintfIgnoresProcessLocale) {
  char const* previous = setlocale(LC_NUMERIC, nullptr);
  // Copied before the switch, because later setlocale calls may overwrite the string behind the
  // returned pointer.
  std::string saved = previous ? previous : "C";
  bool switched = setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr || setlocale(LC_NUMERIC, "fr_FR.UTF-8") != nullptr;
  QVString v;
  v.printf("%.1f", 1.5);
  // The locale belongs to the whole process, so it is put back before anything is checked; later
  // tests then run under the old one even if this one fails.
  setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_EQ(s(v), "1.5");
  // Without a decimal comma the check above could not have failed for the reason it exists, so the
  // run is reported as skipped.
  if (!switched) GTEST_SKIP() << "no locale with a decimal comma is installed";
}

}  // namespace
