/*
 * Translates between musical key names and a key number from 0 to 24. Six parallel tables share
 * one index: 0 is a blank, 1 to 12 are the major keys in semitones up from A, 13 to 24 the minor
 * keys likewise, and a null ends each table. Reading a name searches all six spellings, while
 * writing one picks a single table, so a new entry has to keep the same position everywhere.
 */
#include "dsp/base/PitchKeyNames.h"

#include <cstring>

const char* const pitchKeyNamesStandard[26] = {
    " ",  "A",  "A#/Bb",  "B",  "C",  "C#/Db",  "D",  "D#/Eb",  "E",  "F",  "F#/Gb",  "G",  "G#/Ab",
    "Am", "A#m/Bbm", "Bm", "Cm", "C#m/Dbm", "Dm", "D#m/Ebm", "Em", "Fm", "F#m/Gbm", "Gm", "G#m/Abm",
    nullptr};

const char* const pitchKeyNamesStandardSharp[26] = {
    " ",  "A",   "A#", "B",  "C",  "C#",  "D",  "D#",  "E",  "F",  "F#",  "G",  "G#",
    "Am", "A#m", "Bm", "Cm", "C#m", "Dm", "D#m", "Em", "Fm", "F#m", "Gm", "G#m", nullptr};

const char* const pitchKeyNamesStandardFlat[26] = {
    " ",  "A",   "Bb", "B",  "C",  "Db",  "D",  "Eb",  "E",  "F",  "Gb",  "G",  "Ab",
    "Am", "Bbm", "Bm", "Cm", "Dbm", "Dm", "Ebm", "Em", "Fm", "Gbm", "Gm", "Abm", nullptr};

// A semitone up adds 7 to the number, wrapping past 12 (11B, 6B, 1B); a major key and its relative
// minor share one, as C and Am do with 8B and 8A.
const char* const pitchKeyNamesCircleOfFifthsNonStandard[26] = {
    " ",  "11B", "6B", "1B",  "8B", "3B",  "10B", "5B", "12B", "7B", "2B",  "9B", "4B",
    "8A", "3A",  "10A", "5A", "12A", "7A", "2A",  "9A", "4A",  "11A", "6A", "1A", nullptr};

const char* const pitchKeyNamesSharp[26] = {
    " ",      "11/A",    "06/A#",  "01/B",   "08/C",    "03/C#",  "10/D",    "05/D#",  "12/E",
    "07/F",   "02/F#",   "09/G",   "04/G#",  "08m/Am",  "03m/A#m", "10m/Bm", "05m/Cm", "12m/C#m",
    "07m/Dm", "02m/D#m", "09m/Em", "04m/Fm", "11m/F#m", "06m/Gm", "01m/G#m", nullptr};

const char* const pitchKeyNamesFlat[26] = {
    " ",      "11/A",    "06/Bb",  "01/B",   "08/C",    "03/Db",  "10/D",    "05/Eb",  "12/E",
    "07/F",   "02/Gb",   "09/G",   "04/Ab",  "08m/Am",  "03m/Bbm", "10m/Bm", "05m/Cm", "12m/Dbm",
    "07m/Dm", "02m/Ebm", "09m/Em", "04m/Fm", "11m/Gbm", "06m/Gm", "01m/Abm", nullptr};

namespace {

// ASCII-only so that the match never depends on the process locale.
bool equalsIgnoringCase(const char* a, const char* b) {
  auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
  for (; *a && *b; ++a, ++b)
    if (lower(*a) != lower(*b)) return false;
  // True only if both strings ended together, so "A" does not match "Am".
  return *a == *b;
}

}  // namespace

int getPitchKeyIndex(const char* name) {
  if (!name || !*name) return 0;
  static const char* const* const tables[] = {
      pitchKeyNamesStandard, pitchKeyNamesStandardFlat, pitchKeyNamesStandardSharp,
      pitchKeyNamesCircleOfFifthsNonStandard, pitchKeyNamesFlat, pitchKeyNamesSharp};
  // Starts past the blank and stops before the null, which the comparison would dereference.
  for (int key = 1; key <= 24; ++key)
    for (const char* const* table : tables)
      if (equalsIgnoringCase(name, table[key])) return key;
  return 0;
}

bool getPitchKeyNameForUI(int key, char* buffer, bool flat, bool standard) {
  const char* const* table = standard ? (flat ? pitchKeyNamesStandardFlat : pitchKeyNamesStandardSharp)
                                      : (flat ? pitchKeyNamesFlat : pitchKeyNamesSharp);
  bool const valid = key >= 1 && key <= 24;
  // Unbounded copy: the buffer needs at least 8 bytes, for names such as "03m/A#m" and its
  // terminator. Keys outside 0 to 24 write the blank.
  std::strcpy(buffer, table[key >= 0 && key <= 24 ? key : 0]);
  return valid;
}
