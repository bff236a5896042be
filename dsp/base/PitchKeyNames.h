// Musical key names. A key index is the system's key unit: 0 none, 1 to 12 the major keys
// A, A#/Bb, B, C, C#/Db, D, D#/Eb, E, F, F#/Gb, G, G#/Ab, 13 to 24 the minor keys in the same
// order. Each table has 26 entries: " " for index 0, the 24 keys, and a null end marker.
#pragma once

extern const char* const pitchKeyNamesStandard[26];
extern const char* const pitchKeyNamesStandardSharp[26];
extern const char* const pitchKeyNamesStandardFlat[26];
extern const char* const pitchKeyNamesCircleOfFifthsNonStandard[26];
extern const char* const pitchKeyNamesSharp[26];
extern const char* const pitchKeyNamesFlat[26];

// The key index 1 .. 24 of a name from any table, ignoring case; 0 for null, empty or unknown.
int getPitchKeyIndex(const char* name);

// Writes the name of `key` (" " for keys outside 0 .. 24) into buffer, which holds at least
// 8 bytes; true for keys 1 .. 24.
bool getPitchKeyNameForUI(int key, char* buffer, bool flat, bool standard);
