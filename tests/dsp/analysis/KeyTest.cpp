/*
 * Checks the translation between key texts, roots, modes and number-letter codes in both
 * directions. A note name or a code, with an optional mode and shift in cents, leads to a shared
 * key object, which prints itself and leads to a shared code object. Because these objects are
 * shared, many checks compare addresses instead of values. Roots count semitones from A, and their
 * fractions carry the cents.
 */
#include "dsp/analysis/Key.h"
#include "dsp/analysis/KeyCode.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

TEST(KeyTest, ParsesNamesCodesAndModeWords) {
  struct Case {
    const char* text;
    float root;
    int mode;
    const char* printed;
    const char* withMode;
    const char* code;
    const char* detailedCode;
  };
  // The number of a code follows the notes of the scale, not its root: C ionian, A aeolian, F
  // lydian, G mixolydian, E phrygian and B locrian use the same seven notes and share the 8. So 9L
  // reads as C lydian, which has the notes of G major. Flats are accepted, but sharps are printed.
  const Case cases[] = {
      {"8A", 0, Key::AEOLIAN, "Am", "Am aeolian", "08A", "08A"},
      {"am", 0, Key::AEOLIAN, "Am", "Am aeolian", "08A", "08A"},
      {"  08a  ", 0, Key::AEOLIAN, "Am", "Am aeolian", "08A", "08A"},
      {"8B", 3, Key::IONIAN, "C", "C ionian", "08B", "08B"},
      {"Bbm", 1, Key::AEOLIAN, "A#m", "A#m aeolian", "03A", "03A"},
      {"Db", 4, Key::IONIAN, "C#", "C# ionian", "03B", "03B"},
      {"D", 5, Key::IONIAN, "D", "D ionian", "10B", "10B"},
      {"Ab major", 11, Key::IONIAN, "G#", "G# ionian", "04B", "04B"},
      {"g dorian", 10, Key::DORIAN, "Gm", "Gm dorian", "07A", "07D"},
      {"F lydian", 8, Key::LYDIAN, "F", "F lydian", "08B", "08L"},
      {"G mixolydian", 10, Key::MIXOLYDIAN, "G", "G mixolydian", "08B", "08M"},
      {"E phrygian", 7, Key::PHRYGIAN, "Em", "Em phrygian", "08A", "08P"},
      {"B locrian", 2, Key::LOCRIAN, "Bm", "Bm locrian", "08A", "08C"},
      {"12A", 4, Key::AEOLIAN, "C#m", "C#m aeolian", "12A", "12A"},
      {"1b", 2, Key::IONIAN, "B", "B ionian", "01B", "01B"},
      {"9L", 3, Key::LYDIAN, "C", "C lydian", "09B", "09L"},
      {"5d", 8, Key::DORIAN, "Fm", "Fm dorian", "05A", "05D"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Key& k = Key::getKey(c.text);
    ASSERT_TRUE(k.hasRoot());
    EXPECT_FLOAT_EQ(c.root, k.root());
    EXPECT_EQ(c.mode, k.mode());
    EXPECT_EQ(c.printed, k.getPreferredKeyNotation());
    EXPECT_EQ(c.withMode, k.getKeyNotationSharp(true));
    EXPECT_EQ(c.code, k.getKeyCode().toString());
    EXPECT_EQ(c.detailedCode, k.getKeyCode().toString(true));
  }
}

TEST(KeyTest, TextsWithoutARootGiveNoKey) {
  // 13A and 0B lie outside 1 to 12, 8 lacks its letter, and +20 and major give a shift or a mode
  // without a root.
  for (const char* text : {"", "   ", "13A", "0B", "8", "h", "xyz", "+20", "major"}) {
    SCOPED_TRACE(text);
    const Key& k = Key::getKey(text);
    EXPECT_EQ(&Key::NO_KEY, &k);
    EXPECT_EQ("", k.getPreferredKeyNotation());
    EXPECT_EQ("", k.getKeyCode().toString(true));
  }
  EXPECT_EQ("", KeyCode::NO_KEYCODE.toString());
}

// Of the notes within a semitone of the root the one found last wins, which names a root
// between two notes after the upper one (or after G# near A).
TEST(KeyTest, NotationNamesTheLastNoteWithinASemitone) {
  // For 3.4 both C (3, off by +0.4) and C# (4, off by -0.6) qualify, and the later C# wins. For
  // 11.3 A is found first and G# last, which leaves 11 with +0.3. The root 3.0 shows that a
  // distance of exactly 1 does not qualify, or it would give 4.
  const struct {
    float root;
    int pitchClass;
    float shift;
  } cases[] = {{3.4f, 4, -0.6f}, {3.0f, 3, 0.0f}, {3.2f, 4, -0.8f}, {-0.3f, 11, 0.7f}, {11.3f, 11, 0.3f}, {0.2f, 1, -0.8f}};
  for (const auto& c : cases) {
    ShiftedKeyNotation n(c.root);
    EXPECT_EQ(c.pitchClass, n.pitchClass) << c.root;
    EXPECT_NEAR(c.shift, n.shift, 1e-5) << c.root;
  }
}

TEST(KeyTest, ShiftsPrintAndReadBackInCents) {
  // Cents are hundredths of a semitone. A +20 is the root 0.2, printed from the next note up as 1
  // - 0.8, so A# -80. For am -20 the root -0.2 is 11.8 round the octave, so G#m +80.
  const struct {
    const char* text;
    float root;
    const char* printed;
    const char* code;
  } cases[] = {
      {"A +20", 0.2f, "A# -80", "06B -80"},
      {"A# -80", 0.2f, "A# -80", "06B -80"},
      {"am -20", -0.2f, "G#m +80", "01A +80"},
      {"C#m -60", 3.4f, "C#m -60", "12A -60"},
      {"8A +40", 0.4f, "A#m -60", "03A -60"},
      {"F#m dorian -40", 8.6f, "F#m -40", "12A -40"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Key& k = Key::getKey(c.text);
    EXPECT_NEAR(c.root, k.root(), 1e-5);
    EXPECT_EQ(c.printed, k.getPreferredKeyNotation());
    EXPECT_EQ(c.code, k.getKeyCode().toString());
    // Printing and reading agree, so a shifted key survives a round trip.
    EXPECT_EQ(&k, &Key::getKey(k.getKeyNotationSharp(true)));
    // This needs the detailed code: the plain 12A -40 of F#m dorian would read back as C#m.
    EXPECT_EQ(&k, &Key::getKey(k.getKeyCode().toString(true)));
  }
}

TEST(KeyTest, EveryRootAndModeRoundTripsThroughNameAndCode) {
  const uint8_t modes[] = {Key::IONIAN, Key::AEOLIAN, Key::LYDIAN,  Key::MIXOLYDIAN,
                           Key::DORIAN, Key::PHRYGIAN, Key::LOCRIAN};
  for (int root = 0; root < 12; ++root) {
    for (uint8_t mode : modes) {
      const Key& k = Key::checkFactory(static_cast<float>(root), mode);
      std::string name = k.getKeyNotationSharp(true);
      std::string code = k.getKeyCode().toString(true);
      SCOPED_TRACE(name + " / " + code);
      EXPECT_EQ(&k, &Key::getKey(name));
      EXPECT_EQ(&k, &Key::getKey(code));
      // Without the mode word only the major/minor side survives.
      const Key& plain = Key::getKey(k.getPreferredKeyNotation());
      EXPECT_EQ(root, plain.root());
      EXPECT_EQ(k.isMinor(), plain.isMinor());
    }
  }
}

TEST(KeyTest, FlyweightsAreSharedAcrossThreads) {
  // A root of 12 wraps to 0, so both calls must reach the same object.
  EXPECT_EQ(&Key::getKey("Am"), &Key::checkFactory(12.0f, Key::AEOLIAN));
  EXPECT_EQ(&KeyCode::getKeyCode(8, 'A', 0), &Key::getKey("am").getKeyCode());

  constexpr int THREADS = 8;
  std::vector<const Key*> keys(THREADS);
  std::vector<const KeyCode*> codes(THREADS);
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t)
    threads.emplace_back([t, &keys, &codes] {
      // The threads all ask for the same 200 roots, 5.00 to 6.99, so they compete to create the
      // same entries.
      for (int i = 0; i < 200; ++i) Key::checkFactory(5.0f + i * 0.01f, Key::LOCRIAN).getKeyCode();
      // Each thread writes its own slot of a vector sized beforehand, so these writes need no
      // lock; the slots are read after the joins.
      keys[t] = &Key::checkFactory(7.77f, Key::PHRYGIAN);
      codes[t] = &KeyCode::getKeyCode(3, 'P', 17);
    });
  for (auto& th : threads) th.join();
  for (int t = 1; t < THREADS; ++t) {
    EXPECT_EQ(keys[0], keys[t]);
    EXPECT_EQ(codes[0], codes[t]);
  }
}

TEST(KeyTest, PlainCodeFoldsModeLettersIntoTheTwoSides) {
  const struct {
    char letter;
    const char* plain;
    const char* detailed;
  } cases[] = {{'A', "05A", "05A"}, {'B', "05B", "05B"}, {'I', "05B", "05B"}, {'L', "05B", "05L"},
               {'M', "05B", "05M"}, {'D', "05A", "05D"}, {'P', "05A", "05P"}, {'C', "05A", "05C"}};
  for (const auto& c : cases) {
    const KeyCode& code = KeyCode::getKeyCode(5, c.letter, 0);
    EXPECT_EQ(c.plain, code.toString(false)) << c.letter;
    EXPECT_EQ(c.detailed, code.toString(true)) << c.letter;
  }
}

TEST(KeyTest, SubstringIgnoresCaseAndTakesAnyLength) {
  EXPECT_TRUE(StringUtil_substring("MAJ", "c major"));
  EXPECT_TRUE(StringUtil_substring("", "abc"));
  EXPECT_FALSE(StringUtil_substring("mix", "c minor"));
  EXPECT_FALSE(StringUtil_substring(nullptr, "abc"));
  EXPECT_FALSE(StringUtil_substring("a", nullptr));
  // Far longer than any fixed buffer a copy could use.
  std::string longText(5000, 'x');
  longText += "Dorian";
  EXPECT_TRUE(StringUtil_substring("dorian", longText.c_str()));
  EXPECT_FALSE(StringUtil_substring((longText + "y").c_str(), longText.c_str()));

  // Fifty nines overflow every built-in integer type, so the checks ask for the mode and for a
  // root, not for the value of the shift.
  std::string longKey = "g " + std::string(3000, ' ') + "dorian +" + std::string(50, '9');
  const Key& k = Key::getKey(longKey);
  EXPECT_EQ(Key::DORIAN, k.mode());
  EXPECT_TRUE(k.hasRoot());
}

}  // namespace
