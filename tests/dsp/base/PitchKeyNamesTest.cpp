/*
 * Checks the key-name tables and the two functions over them: name to key number, and key number
 * to display name. A key is its index in each table, 1 to 24, with a blank at 0 and a null at 25.
 * The lookup takes no table argument, so a name has to mean the same key wherever it appears.
 */
#include "dsp/base/PitchKeyNames.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace {

// The order matters: the six names in each row of the first test are compared by position in this
// list.
const char* const* const kAllTables[] = {pitchKeyNamesStandard, pitchKeyNamesStandardSharp,
                                         pitchKeyNamesStandardFlat, pitchKeyNamesCircleOfFifthsNonStandard,
                                         pitchKeyNamesSharp, pitchKeyNamesFlat};

std::string changeCase(std::string s, int (*fn)(int)) {
  // The cast to unsigned char is needed because toupper and tolower are undefined for negative
  // char values.
  for (auto& c : s) c = static_cast<char>(fn(static_cast<unsigned char>(c)));
  return s;
}

TEST(PitchKeyNamesTest, TablesHaveBlankStartAndNullEnd) {
  for (auto table : kAllTables) {
    EXPECT_STREQ(table[0], " ");
    EXPECT_EQ(table[25], nullptr);
  }
  // Rows that exercise every naming form.
  struct Row {
    int key;
    const char* names[6];
  };
  for (Row const& r : {Row{2, {"A#/Bb", "A#", "Bb", "6B", "06/A#", "06/Bb"}},
                       Row{17, {"C#m/Dbm", "C#m", "Dbm", "12A", "12m/C#m", "12m/Dbm"}},
                       Row{24, {"G#m/Abm", "G#m", "Abm", "1A", "01m/G#m", "01m/Abm"}}}) {
    for (int t = 0; t < 6; ++t) EXPECT_STREQ(kAllTables[t][r.key], r.names[t]) << "key " << r.key << " table " << t;
  }
}

TEST(PitchKeyNamesTest, EveryNameInEveryCaseMapsBackToItsKey) {
  for (int t = 0; t < 6; ++t) {
    for (int key = 1; key <= 24; ++key) {
      std::string const name = kAllTables[t][key];
      EXPECT_EQ(getPitchKeyIndex(name.c_str()), key) << name;
      // Upper case turns "Abm" into "ABM", which must still give 24, so a capital M cannot stand
      // for major.
      EXPECT_EQ(getPitchKeyIndex(changeCase(name, ::toupper).c_str()), key) << name;
      EXPECT_EQ(getPitchKeyIndex(changeCase(name, ::tolower).c_str()), key) << name;
    }
  }
}

TEST(PitchKeyNamesTest, UnknownNamesGiveZero) {
  EXPECT_EQ(getPitchKeyIndex("bbm"), 14);
  EXPECT_EQ(getPitchKeyIndex("8B"), 4);
  // Near misses give 0 too: a trailing space, half of "A#/Bb", or 13A, one past 12A.
  for (const char* name : {" ", "", "H", "Am ", "A#/", "13A", "Cmaj"}) EXPECT_EQ(getPitchKeyIndex(name), 0) << name;
  EXPECT_EQ(getPitchKeyIndex(nullptr), 0);
}

TEST(PitchKeyNamesTest, NameForUIPicksTheTableAndBlanksOutOfRangeKeys) {
  struct Case {
    int key;
    bool flat, standard;
    const char* name;
    bool ok;
  };
  for (Case c : {Case{2, true, true, "Bb", true}, Case{2, false, false, "06/A#", true},
                 Case{2, false, true, "A#", true}, Case{14, true, false, "03m/Bbm", true},
                 Case{24, false, true, "G#m", true}, Case{17, false, false, "12m/C#m", true},
                 Case{0, true, true, " ", false}, Case{25, false, false, " ", false},
                 Case{-1, true, false, " ", false}}) {
    // Filled beforehand so that a refused key shows the blank was really written.
    char buffer[8] = "xxxxxxx";
    EXPECT_EQ(getPitchKeyNameForUI(c.key, buffer, c.flat, c.standard), c.ok) << c.key;
    EXPECT_STREQ(buffer, c.name) << c.key;
  }
  // Every UI name fits the 8-byte buffer and reads back as its key.
  for (int key = 1; key <= 24; ++key)
    for (bool flat : {false, true})
      for (bool standard : {false, true}) {
        // The longest names, such as "12m/Dbm", take seven characters plus the terminator.
        char buffer[8];
        ASSERT_TRUE(getPitchKeyNameForUI(key, buffer, flat, standard));
        EXPECT_EQ(getPitchKeyIndex(buffer), key) << buffer;
      }
}

}  // namespace
