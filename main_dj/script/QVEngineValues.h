// Engine values by name for skin scripts: what is the value named K of deck D? Each answer is
// one integer, one number or one text, read from a deck, a meter, a skin control or a setting.
// Texts can come back as a moving window over them, so that a small display can scroll them.
//
// Threads: the thread that runs the script (main or render). Deck fields are atomics; node
// states are read without a lock, as the display does.
#pragma once

// Result types written to outType.
inline constexpr int kEngineValueUnknown = 0;
inline constexpr int kEngineValueInt = 1;
inline constexpr int kEngineValueNumber = 2;
inline constexpr int kEngineValueText = 3;

inline constexpr int kEngineValueTextBytes = 4096;
// The scroll state keeps texts of at most this many bytes (cut on a character boundary).
inline constexpr int kScrollTextBytes = 511;

// outType is 0 first, then the type of what was written. outText holds kEngineValueTextBytes.
// Per-deck keys need deck 0 or 1 (anything else is an unknown answer). With scrollWidth of 1
// or more the text keys answer their scroll window of that many characters.
void GetEngineValue(char const* key, int deck, int& outInt, double& outNumber, char* outText, int& outType,
                    int scrollWidth);

// The next window of `width` characters (code points) over `text` for deck 0/1 and text
// 0 (artist-title), 1 (artist) or 2 (title): it runs to the end of the text and back, one
// character per call, starting over when the text changes. `out` may be `text`; it holds
// kEngineValueTextBytes. Other decks or texts write the text unchanged.
void getScrollTextValue(int deck, int which, int width, char const* text, char* out);

// The scroll state back to empty (tests).
void resetScrollTextValues();

// All keys in the order they are tested, for tests and documentation.
int getEngineValueKeyCount();
char const* getEngineValueKey(int index);
